#pragma once

// The image phase on several cores. Pictures depend on one another only
// through the decoder's tables, which a stream's DQT and DHT segments change
// and decoding never does; so one reader walks the catalogue in order, reads
// each file, passes over its segments with the decoder's own readers to learn
// the tables the next stream starts from, and hands the picture, with the
// tables it starts from, to a pool of workers. They decode, reduce, pack and
// encode into buffers of their own; the commit then takes the pictures in
// catalogue order, with every mark and message in its place, and appends
// their records: the console and the database get exactly what the serial
// walk gives them. The work may start before the image phase (the tree is
// only read); nothing is shown or appended until the commit.

#include <memory>
#include <span>
#include <string_view>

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

// Starts the reader and `workers` decoding threads over `catalogue` under
// `root`. `fs` must allow reads from these threads while the caller uses it.
// The pictures in flight are bounded by a ring of a few slots per worker.
PicturePipelinePtr StartPicturePipeline(std::string_view root, std::span<const CatalogueEntry> catalogue,
                                        FileSystem& fs, unsigned workers);

// The image phase over a started pipeline: as ConvertImages over the same
// catalogue, with the same marks, messages, records and failures.
void CommitPictures(PicturePipeline& pipeline, ImageTables& tables, Console& console);

}  // namespace tarnpak
