#pragma once

// The image phase on several cores. Pictures depend on one another only
// through the decoder's tables, which a stream's DQT and DHT segments change
// and decoding never does; so the pictures are read in catalogue order, and
// one pass over each file's segments, in order, with the decoder's own
// readers, tells the tables the next stream starts from. A pool of workers
// reads, passes over and decodes, reduces, packs and encodes each picture
// from the tables it starts from, into buffers of their own; the commit then
// takes the pictures in catalogue order, with every mark and message in its
// place, and appends their records: the console and the database get exactly
// what the serial walk gives them. The work may start before the image phase
// (the tree is only read); nothing is shown or appended until the commit.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "image/convert_images.h"

namespace tarnpak {

class Console;
class FileSystem;
struct CatalogueEntry;
struct ImageTables;
class PicturePipeline;

struct PicturePipelineDeleter {
  void operator()(PicturePipeline* pipeline) const;  // stops the work and waits for it
};
using PicturePipelinePtr = std::unique_ptr<PicturePipeline, PicturePipelineDeleter>;

// Starts `workers` threads over `catalogue` under `root`. `fs` must allow
// reads from these threads while the caller uses it. The pictures in flight
// are bounded by two sets of file buffers per worker; the encoded records
// waiting for the commit by `held_record_bytes` (the commit's next record
// always goes on): as many as the image blob takes, so that a tree that fits
// is never held up, and one whose records outgrow the blob fails at the
// commit as the serial walk does, without the pipeline holding more meanwhile.
//
// A first job gets one more thread of the pipeline's: it runs `job`, then,
// where `then_works`, converts pictures as one more worker. Where no thread
// can be had for it, the job runs on the caller before this returns. It must
// not throw; what it uses must outlive the pipeline.
struct FirstJob {
  std::function<void()> job;
  bool then_works = false;
};
PicturePipelinePtr StartPicturePipeline(std::string_view root, std::span<const CatalogueEntry> catalogue,
                                        FileSystem& fs, unsigned workers, size_t held_record_bytes = kImageBlobSize,
                                        const FirstJob& first = {});

// The image phase over a started pipeline: as ConvertImages over the same
// catalogue, with the same marks, messages, records and failures.
void CommitPictures(PicturePipeline& pipeline, ImageTables& tables, Console& console);

}  // namespace tarnpak
