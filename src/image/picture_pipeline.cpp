#include "image/picture_pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/asset_paths.h"
#include "catalogue/catalogue.h"
#include "image/decoded_image.h"
#include "image/image_reduce.h"
#include "image/image_rle.h"
#include "image/luma_decoder.h"
#include "image/luma_segments.h"
#include "image/picture_steps.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/held_console.h"
#include "platform/spin_wait.h"
#include "platform/stop_signals.h"

namespace tarnpak {
namespace {

// Whether two tables decode alike. A table that is not defined is never used
// (a scan without its tables is refused, and a DHT or DQT that defines one
// writes all of it), so its content does not count.
bool SameTable(const QuantTable& a, const QuantTable& b) {
  if (a.defined != b.defined) return false;
  return !a.defined || std::memcmp(a.factor, b.factor, sizeof a.factor) == 0;
}

bool SameTable(const HuffmanCodeList& a, const HuffmanCodeList& b) {
  if (a.defined != b.defined) return false;
  return !a.defined || (a.source_size == b.source_size && std::memcmp(a.source, b.source, a.source_size) == 0);
}

// Makes `to` decode as `from` does, copying only the tables that differ: most
// pictures of a tree share their encoder's tables, and one code list with its
// look-ups is 15 KiB.
void CopyDifferingTables(LumaDecoder& to, const LumaDecoder& from) {
  for (int i = 0; i < 2; ++i) {
    if (!SameTable(to.quant[i], from.quant[i])) to.quant[i] = from.quant[i];
    if (!SameTable(to.dc[i], from.dc[i])) to.dc[i] = from.dc[i];
    if (!SameTable(to.ac[i], from.ac[i])) to.ac[i] = from.ac[i];
  }
}

// What decoding `image` does to the decoder's tables, without decoding: the
// same walk over the segments with the same readers, the scans passed over.
void PassOverStream(LumaDecoder& decoder, const DecodedImage& image) {
  DecodedImage scratch = image;  // the frame header sets its size; the pixels are not touched
  Frame frame;
  Problems problems;
  ReadSegments(decoder, StreamOf(scratch), frame, scratch, problems, PassOverScan);
}

// The files of one picture in flight, from its fetch until it is decoded.
// These are the big buffers: a few per worker bound the pictures in flight.
struct Files {
  uint8_t* mask_file = nullptr;  // kFileBufferSize bytes each, in the block of the worker that brought them
  uint8_t* picture_file = nullptr;
  DecodedImage mask;
  DecodedImage picture;
  LumaDecoder start;  // set by the scan: the tables the first stream of the picture starts from
};

// What one picture leaves for the commit, from its fetch until it is
// committed. Small: one per picture of the catalogue, made once.
struct Result {
  // Set by the worker that fetches the files.
  GroupStep step;
  std::string path;
  std::string mask_path;
  Files* files = nullptr;  // until the picture is decoded
  bool mask_found = false;
  bool picture_found = false;
  std::exception_ptr failure;  // reading failed: the walk ends here, as the serial one would
  // Console texts of each step, held until the commit shows them in
  // catalogue order.
  HeldConsole before_mask;     // the mark, then what reading the mask said
  HeldConsole before_picture;  // what reading the picture said
  // Set by the worker that decodes.
  HeldConsole mask_decoded;
  HeldConsole picture_decoded;
  const uint8_t* record = nullptr;
  int32_t length = 0;
  bool mask_sound = false;
  bool picture_sound = false;
  bool mask_matched = true;
  std::exception_ptr worker_failure;
  // Under the pipeline's mutex.
  bool fetched = false;
  bool done = false;
};

// Records a worker has encoded and the commit has not yet appended, in
// chunks that are taken as they fill and kept until the pipeline ends.
class RecordStore {
 public:
  const uint8_t* Keep(const uint8_t* record, int32_t length) {
    const auto size = static_cast<size_t>(length);
    if (chunks_.empty() || kChunkSize - fill_ < size) {
      chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(std::max(kChunkSize, size)));
      fill_ = 0;
    }
    uint8_t* kept = chunks_.back().get() + fill_;
    std::memcpy(kept, record, size);
    fill_ = size > kChunkSize ? kChunkSize : fill_ + size;  // a chunk of its own is full
    return kept;
  }

 private:
  static constexpr size_t kChunkSize = 65536;  // small enough to come from the heap, not a mapping of its own
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t fill_ = 0;
};

constexpr unsigned kFilesPerWorker = 2;  // the one in decoding, and one fetched ahead

// What a worker brings: its decoder and its own buffers, and sets of file
// buffers that join the pipeline's free ones. Its own buffers are taken when
// the pipeline is made, before any thread runs (a mapping made while other
// threads run holds them up: taken by each worker's thread, they made the
// whole run on 15 processors 2 ms longer), and the worker's thread gives
// them back as soon as it has no more work, while the commit still works:
// giving back the pages that many workers touched takes milliseconds, which
// one thread at the end would add to the run. Other workers may still use
// its file buffers then (they lie in one allocation that holds every
// worker's): the last worker thread to end gives back those and every
// worker's decoders.
struct Worker {
  static constexpr size_t kFilesSize = 2 * kFilesPerWorker * kFileBufferSize;  // in the pipeline's allocation

  Worker(unsigned worker_index, uint8_t* file_block, std::unique_ptr<uint8_t[]> buffers)
      : own(buffers ? std::move(buffers) : std::make_unique_for_overwrite<uint8_t[]>(kOwnSize)), index(worker_index) {
    for (Files& set : files) {
      set.mask_file = file_block;
      set.picture_file = file_block + kFileBufferSize;
      file_block += 2 * kFileBufferSize;
    }
  }

  void GiveBackOwnBuffers() { own.reset(); }

  static constexpr size_t kOwnSize = 3 * kPixelBufferSize;
  std::unique_ptr<uint8_t[]> own;
  uint8_t* const picture_pixels = own.get();
  uint8_t* const mask_pixels = picture_pixels + kPixelBufferSize;
  uint8_t* const record = mask_pixels + kPixelBufferSize;
  const unsigned index;  // in the pipeline's workers and record stores
  LumaDecoder decoder;
  std::array<Files, kFilesPerWorker> files;
};

// How long a thread out of work watches for more before it sleeps: a few
// pictures' decoding.
constexpr std::chrono::microseconds kWatchBudget{1000};

}  // namespace

// Workers do all the work, each taking what keeps the others fed. They
// fetch the files of the pictures in catalogue order, several at once, into
// free sets of file buffers; whoever finishes the fetch the walk waits for
// also scans: in order, it notes the tables each fetched picture starts from
// and passes over its streams, for as many pictures as are fetched. Workers
// decode the scanned pictures and free the buffers for the next fetch.
// Fetching comes first while fewer pictures wait than there are workers, so
// a worker that finishes a decode finds the next picture ready: reading (a
// few system calls per file) never stands between two decodes, and no thread
// waits for another to be woken. The commit takes the results in order, so
// the script phases may run as long as they like while the pictures are
// converted. The walk ends at the first picture that is missing or cannot be
// read: pictures fetched beyond it are never scanned, decoded or committed.
class PicturePipeline {
 public:
  PicturePipeline(std::string_view root, std::span<const CatalogueEntry> catalogue, FileSystem& fs, unsigned workers,
                  size_t held_record_bytes, const FirstJob& first)
      : root_(root),
        catalogue_(catalogue),
        fs_(fs),
        held_record_bytes_(held_record_bytes),
        places_((workers < 1 ? 1 : workers) + (first.job && first.then_works ? 1 : 0)),
        worker_threads_(workers < 1 ? 1 : workers),
        results_(catalogue.size()) {
    const size_t places = places_;
    uint8_t group = kMaskGroup;
    for (size_t picture = 0; picture < catalogue.size(); ++picture) {
      results_[picture].step = NextGroupStep(group, catalogue[picture].name[0]);
      group = results_[picture].step.group;
    }
    file_blocks_ = std::make_unique_for_overwrite<uint8_t[]>(places * Worker::kFilesSize);  // touched as it is used
    workers_ = std::make_unique<std::optional<Worker>[]>(places);
    own_buffers_ = std::make_unique<std::unique_ptr<uint8_t[]>[]>(places);
    for (size_t index = 0; index < places; ++index) {
      own_buffers_[index] = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[Worker::kOwnSize]);
    }
    kept_ = std::make_unique<RecordStore[]>(places);
    threads_.resize(worker_threads_ + 1);  // the last for the first job
    free_files_.reserve(places * kFilesPerWorker);
    // Here, so that a pipeline that starts has a worker.
    workers_[0].emplace(0, file_blocks_.get(), std::move(own_buffers_[0]));
    StartWorkers(first);
  }
  ~PicturePipeline() { Stop(); }

  void Commit(ImageTables& tables, Console& console);

 private:
  enum class Task { kFetch, kDecode, kEnd };
  void Run(unsigned index);
  void StartWorkers(const FirstJob& first);
  void StartOtherThreads(const FirstJob& first);
  void ThreadEnded();
  Task TakeTask(size_t& picture);
  void Fetch(size_t picture, Result& result);
  void Fetched(size_t picture);
  bool Scan(Result& result);
  void ScanFetched(size_t first);
  void Work(Worker& worker);
  void DecodeOne(Result& result, Worker& worker);
  void Decoded(size_t picture, Result& result, Worker& worker);
  void Progress() { progress_.fetch_add(1, std::memory_order_relaxed); }
  void WaitForProgress(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, unsigned& asleep);
  void Stop();

  const std::string root_;
  const std::span<const CatalogueEntry> catalogue_;
  FileSystem& fs_;
  const size_t held_record_bytes_;
  const unsigned places_;  // workers at most, the first job's included where it works
  const unsigned worker_threads_;  // threads_ but the first job's
  std::vector<Result> results_;
  std::unique_ptr<uint8_t[]> file_blocks_;            // the workers' file buffers, Worker::kFilesSize each
  std::unique_ptr<std::optional<Worker>[]> workers_;  // each made in place by its own thread, but the first
  std::unique_ptr<std::unique_ptr<uint8_t[]>[]> own_buffers_;  // taken by each worker as it is made
  std::unique_ptr<RecordStore[]> kept_;               // each worker's, read by the commit
  std::vector<std::thread> threads_;
  LumaDecoder scan_;  // the scanning worker's: the tables as the pictures scanned so far leave them

  std::mutex mutex_;
  std::condition_variable work_;        // idle workers: a picture to fetch or decode, or the end
  std::condition_variable committer_;   // the commit: its next picture is decoded, or the walk ended
  std::condition_variable held_up_cv_;  // workers whose record waits for the commit to take the ones before it
  std::vector<Files*> free_files_;
  size_t fetching_ = 0;  // pictures whose fetch has begun, in catalogue order
  size_t scanned_ = 0;   // pictures scanned, handed to the decoding workers
  size_t taken_ = 0;     // pictures a worker has begun to decode
  size_t committed_ = 0;
  size_t held_bytes_ = 0;           // encoded, not yet committed
  unsigned idle_ = 0;               // workers asleep on work_
  unsigned live_ = 0;  // worker threads started or about to be, not yet ended
  // Raised, under the mutex, by every change that may give a waiting thread
  // something to do; threads watch it for a while before they sleep.
  std::atomic<uint32_t> progress_{0};
  unsigned held_up_ = 0;        // workers waiting on held_up_cv_
  unsigned commit_asleep_ = 0;  // the commit sleeps on committer_
  bool scanning_ = false;       // a worker scans: scan_ and the pictures from scanned_ on are its own
  bool walk_done_ = false;      // scanned_ is final: the walk has ended
  bool stop_ = false;
};

void PicturePipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    Progress();
  }
  work_.notify_all();
  committer_.notify_all();
  held_up_cv_.notify_all();
  // The first worker's thread goes first: it started the others.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

// Waits, with the mutex held by `lock`, for the next change of the
// pipeline: first watching it for a while, then asleep on `wake`, counted in
// `asleep` so that whoever makes a change knows whether to wake a sleeper.
// Every change is made under the mutex, so none falls between the last look
// and the sleep.
void PicturePipeline::WaitForProgress(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                      unsigned& asleep) {
  const uint32_t seen = progress_.load(std::memory_order_relaxed);
  lock.unlock();
  const bool moved = SpinUntilChanged(progress_, seen, kWatchBudget);
  lock.lock();
  if (moved || progress_.load(std::memory_order_relaxed) != seen) return;
  ++asleep;
  wake.wait(lock);
  --asleep;
}

// One worker thread. A worker whose buffers cannot be had stays out: the
// others do its share.
void PicturePipeline::Run(unsigned index) {
  if (!workers_[index]) {
    try {
      workers_[index].emplace(index, file_blocks_.get() + index * Worker::kFilesSize, std::move(own_buffers_[index]));
    } catch (const std::bad_alloc&) {
      workers_[index].reset();
    }
  }
  if (workers_[index]) {
    Worker& worker = *workers_[index];
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      for (Files& set : worker.files) free_files_.push_back(&set);
      Progress();
      wake = idle_ > 0;
    }
    if (wake) work_.notify_one();  // a fetch may go on
    Work(worker);
    worker.GiveBackOwnBuffers();
  }
  ThreadEnded();
}

// A worker thread ends, or one counted in `live_` never starts. The last to
// go gives back what the workers shared: no thread fetches, scans or decodes
// any more, and the commit needs only the results and the kept records.
void PicturePipeline::ThreadEnded() {
  {
    std::lock_guard lock(mutex_);
    if (--live_ > 0) return;
  }
  workers_.reset();
  file_blocks_.reset();
}

// Starts the first worker's thread, which starts the others before it
// works, so that the caller goes on at once: starting a thread takes the
// caller some 50 us, or milliseconds once others run, and on 15 processors
// the script phases ended 3 ms sooner this way. The first thread must
// start. Each thread starts with the caller's signal mask, with the stop
// signals blocked: a stop always runs on the main thread.
void PicturePipeline::StartWorkers(const FirstJob& first) {
  const StopSignalsBlocked blocked;
  {
    std::lock_guard lock(mutex_);
    live_ = first.job && first.then_works ? 2 : 1;
  }
  threads_[0] = std::thread([this, first] {
    StartOtherThreads(first);
    Run(0);
  });
}

// On the first worker's thread: the first job's thread comes first, as the
// caller waits for its work, then the other workers', one after the other.
// A first job that gets no thread runs here and now. A worker that cannot be
// had stays out, and the others do its share.
void PicturePipeline::StartOtherThreads(const FirstJob& first) {
  if (first.job) {
    const unsigned slot = worker_threads_;
    try {
      if (first.then_works) {
        threads_[slot] = std::thread([this, slot, job = first.job] {
          job();
          Run(slot);
        });
      } else {
        threads_[slot] = std::thread(first.job);
      }
    } catch (const std::system_error&) {
      if (first.then_works) ThreadEnded();  // never the last: this one lives
      first.job();
    }
  }
  for (unsigned index = 1; index < worker_threads_; ++index) {
    {
      std::lock_guard lock(mutex_);
      ++live_;
    }
    try {
      threads_[index] = std::thread([this, index] { Run(index); });
    } catch (const std::system_error&) {
      ThreadEnded();  // never the last: this one lives
      return;
    }
  }
}

// Reads the files of one picture as the serial walk does. The serial walk
// decodes the mask before it reads the picture, so the console texts of the
// two reads are held apart, for the mask's decoding messages to come between.
void PicturePipeline::Fetch(size_t picture, Result& result) {
  try {
    const CatalogueEntry& entry = catalogue_[picture];
    Files& files = *result.files;
    files.picture.group = result.step.group;
    if (!result.step.mark.empty()) result.before_mask.Out(result.step.mark);
    if (result.step.reads_mask) {
      result.mask_path = MaskPath(root_, entry.name);
      result.mask_found = ReadC18(fs_, result.mask_path, files.mask_file, files.mask);
      if (!result.mask_found) MaskNotFound(result.before_mask, result.mask_path, entry.name);
    }
    result.path = PicturePath(root_, entry.name);
    result.picture_found = ReadC18(fs_, result.path, files.picture_file, files.picture);
    // Every picture before the first missing one is converted: its index is
    // the count the commit will have reached.
    if (!result.picture_found) {
      PictureNotFound(result.before_picture, result.path, static_cast<uint32_t>(picture), catalogue_.size());
    }
  } catch (...) {
    result.failure = std::current_exception();
  }
}

// Notes the tables the picture's first stream starts from, then moves the
// scan's tables past its streams. Returns false where the walk ends.
bool PicturePipeline::Scan(Result& result) {
  Files& files = *result.files;
  CopyDifferingTables(files.start, scan_);
  if (result.mask_found) PassOverStream(scan_, files.mask);
  if (!result.picture_found || result.failure) return false;
  PassOverStream(scan_, files.picture);
  return true;
}

// Marks a picture fetched; the worker that fetched the one the walk waits
// for goes on to scan.
void PicturePipeline::Fetched(size_t picture) {
  {
    std::lock_guard lock(mutex_);
    results_[picture].fetched = true;
    if (scanning_ || walk_done_ || picture != scanned_) return;
    scanning_ = true;
  }
  ScanFetched(picture);
}

// Scans from `first` on, while the next picture is fetched. Each scanned
// picture is handed to the decoding workers at once.
void PicturePipeline::ScanFetched(size_t first) {
  for (size_t picture = first;;) {
    const bool goes_on = Scan(results_[picture]);
    bool wake = false;
    bool next = false;  // the next picture is fetched: this worker scans it too
    {
      std::lock_guard lock(mutex_);
      scanned_ = ++picture;
      Progress();
      if (!goes_on || picture == catalogue_.size()) {
        walk_done_ = true;
        scanning_ = false;
        work_.notify_all();
        committer_.notify_all();
        return;
      }
      next = picture < fetching_ && results_[picture].fetched;
      scanning_ = next;
      wake = idle_ > 0;
    }
    if (wake) work_.notify_one();
    if (!next) return;
  }
}

// What to do next: fetch while fewer pictures wait than there are workers
// (and a set of file buffers is free), else decode the next scanned
// picture, else wait. kEnd when the walk has ended and every picture of it
// is taken, or the pipeline stops.
PicturePipeline::Task PicturePipeline::TakeTask(size_t& picture) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_) return Task::kEnd;
    const bool can_fetch = !walk_done_ && fetching_ < catalogue_.size() && !free_files_.empty();
    const bool can_decode = taken_ < scanned_;
    if (can_fetch && (!can_decode || fetching_ - taken_ < places_)) {
      picture = fetching_++;
      results_[picture].files = free_files_.back();
      free_files_.pop_back();
      return Task::kFetch;
    }
    if (can_decode) {
      picture = taken_++;
      return Task::kDecode;
    }
    if (walk_done_) return Task::kEnd;
    WaitForProgress(lock, work_, idle_);
  }
}

// Decodes, reduces, packs and encodes one picture with the unchanged steps,
// from the tables the scan noted for it, into the worker's own buffers.
void PicturePipeline::DecodeOne(Result& result, Worker& worker) {
  Files& files = *result.files;
  CopyDifferingTables(worker.decoder, files.start);
  files.mask.pixels = worker.mask_pixels;
  files.picture.pixels = worker.picture_pixels;
  if (result.mask_found) {
    result.mask_sound = Decode(worker.decoder, files.mask, result.mask_path, result.mask_decoded);
  }
  if (!result.picture_found || result.failure) return;
  result.picture_sound = Decode(worker.decoder, files.picture, result.path, result.picture_decoded);
  if (files.picture.group == kMaskGroup) {
    result.mask_matched = MatchMask(result.mask_found, result.mask_sound, result.picture_sound, files.picture,
                                    files.mask, result.mask_path, result.picture_decoded);
  }
  PackImage(files.picture, files.mask);
  result.length = EncodeImageRle(files.picture, worker.record);
}

// Frees the picture's files and keeps its record for the commit. A record
// that would take the held bytes over their bound waits until the commit
// has taken the pictures before it; the commit's next picture never waits.
void PicturePipeline::Decoded(size_t picture, Result& result, Worker& worker) {
  const auto length = static_cast<size_t>(result.length);
  {
    std::unique_lock lock(mutex_);
    free_files_.push_back(result.files);
    result.files = nullptr;
    Progress();
    if (committed_ != picture && held_bytes_ + length > held_record_bytes_) {
      if (idle_ > 0) work_.notify_one();  // a fetch may go on meanwhile
      ++held_up_;
      held_up_cv_.wait(lock,
                       [&] { return stop_ || committed_ == picture || held_bytes_ + length <= held_record_bytes_; });
      --held_up_;
      if (stop_) return;
    }
    held_bytes_ += length;
  }
  if (length > 0) result.record = kept_[worker.index].Keep(worker.record, result.length);
  {
    std::lock_guard lock(mutex_);
    result.done = true;
    Progress();
    if (committed_ != picture || commit_asleep_ == 0) return;
  }
  committer_.notify_one();
}

void PicturePipeline::Work(Worker& worker) {
  size_t picture = 0;
  for (;;) {
    switch (TakeTask(picture)) {
      case Task::kEnd: return;
      case Task::kFetch:
        Fetch(picture, results_[picture]);
        Fetched(picture);
        break;
      case Task::kDecode: {
        Result& result = results_[picture];
        try {
          DecodeOne(result, worker);
        } catch (...) {
          result.worker_failure = std::current_exception();
          result.length = 0;
        }
        Decoded(picture, result, worker);
        break;
      }
    }
  }
}

void PicturePipeline::Commit(ImageTables& tables, Console& console) {
  for (size_t picture = 0;; ++picture) {
    {
      std::unique_lock lock(mutex_);
      auto ready = [&] { return (picture < taken_ && results_[picture].done) || (walk_done_ && picture >= scanned_); };
      if (!ready()) {
        // What is held back shows now, while this picture is still at work.
        lock.unlock();
        console.Flush();
        lock.lock();
        while (!ready()) WaitForProgress(lock, committer_, commit_asleep_);
      }
      if (picture >= scanned_) return;  // the walk has ended
    }
    const Result& result = results_[picture];
    result.before_mask.Replay(console);
    result.mask_decoded.Replay(console);
    result.before_picture.Replay(console);
    result.picture_decoded.Replay(console);
    if (result.failure) std::rethrow_exception(result.failure);
    if (result.worker_failure) std::rethrow_exception(result.worker_failure);
    if (!result.picture_found) {
      if (result.step.reads_mask) {
        CountProblems(tables.problems, true, result.mask_found, result.mask_sound, true, true);
      }
      tables.problems.stopped = true;
      return;
    }
    CountProblems(tables.problems, result.step.reads_mask, result.mask_found, result.mask_sound, result.picture_sound,
                  result.mask_matched);
    AppendRecord(tables, result.record, result.length, result.path);
    {
      std::lock_guard lock(mutex_);
      committed_ = picture + 1;
      held_bytes_ -= static_cast<size_t>(result.length);
      if (held_up_ == 0) continue;
    }
    held_up_cv_.notify_all();  // a worker held up by the bound may go on
  }
}

void PicturePipelineDeleter::operator()(PicturePipeline* pipeline) const { delete pipeline; }

PicturePipelinePtr StartPicturePipeline(std::string_view root, std::span<const CatalogueEntry> catalogue,
                                        FileSystem& fs, unsigned workers, size_t held_record_bytes,
                                        const FirstJob& first) {
  return PicturePipelinePtr(new PicturePipeline(root, catalogue, fs, workers, held_record_bytes, first));
}

void CommitPictures(PicturePipeline& pipeline, ImageTables& tables, Console& console) {
  pipeline.Commit(tables, console);
}

}  // namespace tarnpak
