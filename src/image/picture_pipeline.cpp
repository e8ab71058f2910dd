#include "image/picture_pipeline.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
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

namespace tarnpak {
namespace {

// Console texts of one step of one picture, held until the commit shows them
// in catalogue order. Its buffers keep their capacity from picture to
// picture.
class HeldConsole final : public Console {
 public:
  HeldConsole() {
    text_.reserve(512);
    events_.reserve(4);
  }
  void Out(std::string_view text) override { Hold(text, false); }
  void Err(std::string_view text) override { Hold(text, true); }
  void WaitForKey() override {}

  void Clear() {
    text_.clear();
    events_.clear();
  }
  void ShowOn(Console& console) const {
    size_t begin = 0;
    for (const Event& event : events_) {
      const std::string_view text(text_.data() + begin, event.end - begin);
      if (event.err) {
        console.Err(text);
      } else {
        console.Out(text);
      }
      begin = event.end;
    }
  }

 private:
  struct Event {
    size_t end;
    bool err;
  };
  void Hold(std::string_view text, bool err) {
    text_ += text;
    events_.push_back({text_.size(), err});
  }
  std::string text_;
  std::vector<Event> events_;
};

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

// One picture in flight.
struct Slot {
  // Set by the worker that fetches the files.
  const CatalogueEntry* entry = nullptr;
  GroupStep step;
  std::string path;
  std::string mask_path;
  size_t index = 0;  // in the catalogue
  bool mask_found = false;
  bool picture_found = false;
  std::exception_ptr failure;  // reading failed: the walk ends here, as the serial one would
  std::unique_ptr<uint8_t[]> mask_file = std::make_unique_for_overwrite<uint8_t[]>(kFileBufferSize);
  std::unique_ptr<uint8_t[]> picture_file = std::make_unique_for_overwrite<uint8_t[]>(kFileBufferSize);
  DecodedImage mask;
  DecodedImage picture;
  HeldConsole before_mask;     // the mark, then what reading the mask said
  HeldConsole before_picture;  // what reading the picture said
  // Set by the scanner.
  LumaDecoder start;  // the tables the first stream of this picture starts from
  // Set by the worker that decodes.
  HeldConsole mask_decoded;
  HeldConsole picture_decoded;
  std::unique_ptr<uint8_t[]> record = std::make_unique_for_overwrite<uint8_t[]>(kPixelBufferSize);
  int32_t length = 0;
  bool mask_sound = false;
  bool picture_sound = false;
  bool mask_matched = true;
  std::exception_ptr worker_failure;
  // Under the pipeline's mutex.
  bool fetched = false;
  bool done = false;

  void Reset(size_t next_index, const CatalogueEntry& next, const GroupStep& next_step) {
    index = next_index;
    entry = &next;
    step = next_step;
    mask_found = picture_found = mask_sound = picture_sound = false;
    mask_matched = true;
    failure = worker_failure = nullptr;
    before_mask.Clear();
    before_picture.Clear();
    mask_decoded.Clear();
    picture_decoded.Clear();
    length = 0;
  }
};

struct Worker {
  LumaDecoder decoder;
  std::unique_ptr<uint8_t[]> picture_pixels = std::make_unique_for_overwrite<uint8_t[]>(kPixelBufferSize);
  std::unique_ptr<uint8_t[]> mask_pixels = std::make_unique_for_overwrite<uint8_t[]>(kPixelBufferSize);
  std::thread thread;
};

constexpr unsigned kSlotsPerWorker = 2;  // enough to keep every worker fed while the commit waits on one

}  // namespace

// Three stages over a ring of slots. Workers fetch the files of the pictures
// in catalogue order, several at once (reading is a third of the serial
// work); one scanner takes the fetched pictures strictly in order, notes the
// tables each starts from and passes over its streams; workers decode the
// scanned pictures, in preference to fetching more. The commit frees a slot,
// which lets the next picture be fetched into it. The walk ends at the first
// picture that is missing or cannot be read: pictures fetched beyond it are
// never scanned, decoded or committed.
class PicturePipeline {
 public:
  PicturePipeline(std::string_view root, std::span<const CatalogueEntry> catalogue, FileSystem& fs, unsigned workers)
      : root_(root), catalogue_(catalogue), fs_(fs) {
    const unsigned count = workers < 1 ? 1 : workers;
    steps_.reserve(catalogue.size());
    uint8_t group = kMaskGroup;
    for (const CatalogueEntry& entry : catalogue) {
      steps_.push_back(NextGroupStep(group, entry.name[0]));
      group = steps_.back().group;
    }
    slots_.resize(size_t{count} * kSlotsPerWorker + 1);
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
    workers_.resize(count);
    for (auto& worker : workers_) worker = std::make_unique<Worker>();
    try {
      for (auto& worker : workers_) worker->thread = std::thread([this, w = worker.get()] { Work(*w); });
      scanner_ = std::thread([this] { ScanPictures(); });
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~PicturePipeline() { Stop(); }

  void Commit(ImageTables& tables, Console& console);

 private:
  Slot& SlotOf(size_t picture) { return *slots_[picture % slots_.size()]; }
  void Fetch(Slot& slot);
  void ScanPictures();
  void Scan(Slot& slot);
  void Work(Worker& worker);
  void DecodeOne(Slot& slot, Worker& worker);
  void Stop();

  const std::string root_;
  const std::span<const CatalogueEntry> catalogue_;
  FileSystem& fs_;
  std::vector<GroupStep> steps_;  // the group rule over the whole catalogue, ahead of time
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::thread scanner_;
  LumaDecoder scan_;  // the scanner's: the tables as the pictures scanned so far leave them

  std::mutex mutex_;
  std::condition_variable changed_;  // any stage moved on
  size_t fetching_ = 0;              // pictures whose fetch has begun, in catalogue order
  size_t scanned_ = 0;               // pictures scanned, handed to the decoding workers
  size_t taken_ = 0;                 // pictures a worker has begun to decode
  size_t committed_ = 0;
  bool scan_done_ = false;  // scanned_ is final: the walk has ended
  bool stop_ = false;
};

void PicturePipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (scanner_.joinable()) scanner_.join();
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

// Reads the files of one picture as the serial walk does. The serial walk
// decodes the mask before it reads the picture, so the console texts of the
// two reads are held apart, for the mask's decoding messages to come between.
void PicturePipeline::Fetch(Slot& slot) {
  try {
    const CatalogueEntry& entry = *slot.entry;
    slot.picture.group = slot.step.group;
    if (!slot.step.mark.empty()) slot.before_mask.Out(slot.step.mark);
    if (slot.step.reads_mask) {
      slot.mask_path = MaskPath(root_, entry.name);
      slot.mask_found = ReadC18(fs_, slot.mask_path, slot.mask_file.get(), slot.mask);
      if (!slot.mask_found) MaskNotFound(slot.before_mask, slot.mask_path, entry.name);
    }
    slot.path = PicturePath(root_, entry.name);
    slot.picture_found = ReadC18(fs_, slot.path, slot.picture_file.get(), slot.picture);
    // Every picture before the first missing one is converted: its index is
    // the count the commit will have reached.
    if (!slot.picture_found) {
      PictureNotFound(slot.before_picture, slot.path, static_cast<uint32_t>(slot.index), catalogue_.size());
    }
  } catch (...) {
    slot.failure = std::current_exception();
  }
}

// Notes the tables the picture's first stream starts from, then moves the
// scanner's tables past its streams.
void PicturePipeline::Scan(Slot& slot) {
  CopyDifferingTables(slot.start, scan_);
  if (slot.mask_found) PassOverStream(scan_, slot.mask);
  if (slot.picture_found && !slot.failure) PassOverStream(scan_, slot.picture);
}

void PicturePipeline::ScanPictures() {
  for (size_t picture = 0; picture < catalogue_.size(); ++picture) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || (picture < fetching_ && SlotOf(picture).fetched); });
      if (stop_) return;
      slot = &SlotOf(picture);
    }
    Scan(*slot);
    const bool last = !slot->picture_found || slot->failure;
    {
      std::lock_guard lock(mutex_);
      scanned_ = picture + 1;
      if (last) scan_done_ = true;
    }
    changed_.notify_all();
    if (last) return;
  }
  {
    std::lock_guard lock(mutex_);
    scan_done_ = true;
  }
  changed_.notify_all();
}

// Decodes, reduces, packs and encodes one picture with the unchanged steps,
// from the tables the scanner noted for it.
void PicturePipeline::DecodeOne(Slot& slot, Worker& worker) {
  CopyDifferingTables(worker.decoder, slot.start);
  slot.mask.pixels = worker.mask_pixels.get();
  slot.picture.pixels = worker.picture_pixels.get();
  if (slot.mask_found) slot.mask_sound = Decode(worker.decoder, slot.mask, slot.mask_path, slot.mask_decoded);
  if (!slot.picture_found || slot.failure) return;
  slot.picture_sound = Decode(worker.decoder, slot.picture, slot.path, slot.picture_decoded);
  if (slot.picture.group == kMaskGroup) {
    slot.mask_matched = MatchMask(slot.mask_found, slot.mask_sound, slot.picture_sound, slot.picture, slot.mask,
                                  slot.mask_path, slot.picture_decoded);
  }
  PackImage(slot.picture, slot.mask);
  slot.length = EncodeImageRle(slot.picture, slot.record.get());
}

void PicturePipeline::Work(Worker& worker) {
  for (;;) {
    size_t picture = 0;
    bool decode = false;
    {
      std::unique_lock lock(mutex_);
      auto can_fetch = [&] {
        return !scan_done_ && fetching_ < catalogue_.size() && fetching_ < committed_ + slots_.size();
      };
      changed_.wait(lock, [&] { return stop_ || taken_ < scanned_ || can_fetch() || scan_done_; });
      if (stop_) return;
      if (taken_ < scanned_) {
        picture = taken_++;
        decode = true;
      } else if (can_fetch()) {
        picture = fetching_++;
        SlotOf(picture).fetched = false;
        SlotOf(picture).done = false;
      } else {
        return;  // the walk has ended and every picture of it is taken
      }
    }
    Slot& slot = SlotOf(picture);
    if (decode) {
      try {
        DecodeOne(slot, worker);
      } catch (...) {
        slot.worker_failure = std::current_exception();
      }
    } else {
      slot.Reset(picture, catalogue_[picture], steps_[picture]);
      Fetch(slot);
    }
    {
      std::lock_guard lock(mutex_);
      (decode ? slot.done : slot.fetched) = true;
    }
    changed_.notify_all();
  }
}

void PicturePipeline::Commit(ImageTables& tables, Console& console) {
  for (size_t picture = 0;; ++picture) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      auto ready = [&] { return (picture < taken_ && SlotOf(picture).done) || (scan_done_ && picture >= scanned_); };
      if (!ready()) {
        // What is held back shows now, while this picture is still at work.
        lock.unlock();
        console.Flush();
        lock.lock();
        changed_.wait(lock, ready);
      }
      if (picture >= scanned_) return;  // the walk has ended
      slot = &SlotOf(picture);
    }
    slot->before_mask.ShowOn(console);
    slot->mask_decoded.ShowOn(console);
    slot->before_picture.ShowOn(console);
    slot->picture_decoded.ShowOn(console);
    if (slot->failure) std::rethrow_exception(slot->failure);
    if (slot->worker_failure) std::rethrow_exception(slot->worker_failure);
    if (!slot->picture_found) {
      if (slot->step.reads_mask) CountProblems(tables.problems, true, slot->mask_found, slot->mask_sound, true, true);
      tables.problems.stopped = true;
      return;
    }
    CountProblems(tables.problems, slot->step.reads_mask, slot->mask_found, slot->mask_sound, slot->picture_sound,
                  slot->mask_matched);
    AppendRecord(tables, slot->record.get(), slot->length, slot->path);
    {
      std::lock_guard lock(mutex_);
      committed_ = picture + 1;
    }
    changed_.notify_all();
  }
}

void PicturePipelineDeleter::operator()(PicturePipeline* pipeline) const { delete pipeline; }

PicturePipelinePtr StartPicturePipeline(std::string_view root, std::span<const CatalogueEntry> catalogue,
                                        FileSystem& fs, unsigned workers) {
  return PicturePipelinePtr(new PicturePipeline(root, catalogue, fs, workers));
}

void CommitPictures(PicturePipeline& pipeline, ImageTables& tables, Console& console) {
  pipeline.Commit(tables, console);
}

}  // namespace tarnpak
