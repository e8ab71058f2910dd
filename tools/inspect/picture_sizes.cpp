/*
 * Works out the width and height of a picture record from the number of packed bytes it holds.
 * ExaminePicture decodes a record into the caller's buffer and, when that succeeds, passes the
 * packed length to PictureSizer::Shape. Shape takes one source of size and checks it against that
 * length. A size that does not fit comes back with source kUnknown, zero width and height, and a
 * problem text. The file buffer, pixel buffer and decoder belong to the sizer and are reused from
 * one tree lookup to the next.
 */
#include "inspect/picture_sizes.h"

#include <algorithm>

#include "image/decoded_image.h"
#include "image/luma_decoder.h"
#include "image/reduced_size.h"
#include "inspect/picture.h"
#include "inspect/snx_database.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnpak::inspect {
namespace {

// Two pixels share a byte, so 160 x 120 = 19200 pixels fit when packed is 9600.
bool FitsStandard(size_t packed) { return 2 * packed == size_t{kStandardWidth} * kStandardHeight; }

// Rows of `width` for `packed` bytes: an odd pixel count leaves the last
// pixel unpacked, so the picture has exactly 2 * packed pixels or one more.
PictureShape FromWidth(int width, size_t packed) {
  PictureShape shape;
  const size_t pixels = 2 * packed;
  const size_t w = static_cast<size_t>(width);
  // The + 1 lets the division reach the picture with one more pixel. Width 5 with 7 bytes gives 14
  // pixels, 15 / 5 = 3 rows, and 3 * 5 = 15 is accepted as pixels + 1. Width 4 with 6 bytes gives
  // 13 / 4 = 3 rows, an exact 12. The width must be above zero, which Shape checks before it
  // calls.
  const size_t height = (pixels + 1) / w;
  // A height of 0 means the width exceeds even pixels + 1, so not one row is filled.
  if (height == 0 || (height * w != pixels && height * w != pixels + 1)) {
    shape.problem = FormatText("--width %d does not divide the record's %zu pixels into whole rows", width, pixels);
    return shape;
  }
  shape.width = width;
  shape.height = static_cast<int>(height);
  shape.source = SizeSource::kWidth;
  return shape;
}

PictureShape FromGiven(int width, int height, size_t packed) {
  PictureShape shape;
  const int32_t expected = PackedLength(static_cast<int16_t>(width), static_cast<int16_t>(height));
  if (static_cast<size_t>(expected) != packed) {
    // The shape keeps source kUnknown here, so Empty() stays false and a caller can tell a misfit
    // from a picture without pixels.
    shape.problem =
        FormatText("--size %d x %d packs to %d bytes, but the record holds %zu", width, height, expected, packed);
    return shape;
  }
  shape.width = width;
  shape.height = height;
  shape.source = SizeSource::kGiven;
  return shape;
}

}  // namespace

const char* SizeSourceText(SizeSource source) {
  switch (source) {
    case SizeSource::kUnknown: return "unknown";
    case SizeSource::kStandard: return "standard";
    case SizeSource::kTree: return "tree";
    case SizeSource::kGiven: return "size";
    case SizeSource::kWidth: return "width";
    case SizeSource::kEmpty: return "empty";
  }
  return "?";
}

PictureFacts ExaminePicture(const DatabaseRecord& record, uint32_t index, PictureSizer& sizer,
                            std::span<uint8_t> packed) {
  PictureFacts facts;
  // This depends on the index alone, so it is set even for a record that is not placed.
  facts.masked = IsMaskedPicture(index);
  if (!record.placed) return facts;
  facts.placed = true;
  const PictureDecode decode = DecodePictureRecord(record.data, packed);
  facts.problem = decode.problem;
  facts.packed = decode.packed;
  facts.consumed = decode.consumed;
  facts.trailing = decode.trailing;
  // The packed length of a record that failed to decode says nothing about its size, so the shape
  // then stays at kUnknown with no problem text of its own.
  if (decode.problem == nullptr) facts.shape = sizer.Shape(index, decode.packed);
  return facts;
}

std::string TreePicturePath(std::string_view root, std::string_view name) {
  // Root "data" and name "CGDP01" give data\c18\CGDP01.c18. Messages pass the result through
  // ToHostPath before showing it.
  return std::string(root) + "\\c18\\" + std::string(name) + ".c18";
}

PictureSizer::PictureSizer(SizingOptions options, FileSystem* fs) : options_(std::move(options)), fs_(fs) {
  // Without a tree or a file system the buffers stay empty and decoder_ stays null, so FromTree
  // must test fs_ before it touches them.
  if (UsesTree() && fs_ != nullptr) {
    file_.resize(kFileBufferSize);
    pixels_.resize(kPixelBufferSize);
    decoder_ = std::make_unique<LumaDecoder>();
  }
}

// Defined here because the header only forward-declares LumaDecoder, and unique_ptr needs the
// complete type to delete it.
PictureSizer::~PictureSizer() = default;

PictureShape PictureSizer::Shape(uint32_t index, size_t packed) {
  // The order of these tests is the order of precedence. A size given for this very record wins,
  // and if it does not fit, its problem is returned without trying another source.
  if (const auto given = options_.given.find(index); given != options_.given.end()) {
    return FromGiven(given->second.first, given->second.second, packed);
  }
  // This comes before the test for an empty record because the tree can name the size that was
  // reduced to no pixels. With a tree there is no fallback to the standard size or to the width
  // option.
  if (UsesTree()) return FromTree(index, packed);
  if (packed == 0) return {0, 0, SizeSource::kEmpty, {}};
  if (FitsStandard(packed)) return {kStandardWidth, kStandardHeight, SizeSource::kStandard, {}};
  if (options_.width > 0) return FromWidth(options_.width, packed);
  PictureShape shape;
  shape.problem = FormatText("not %d x %d; size it with --tree, --size or --width", kStandardWidth, kStandardHeight);
  return shape;
}

// Reads the picture as the image phase does (at most one file buffer, the
// stream from byte 20, nothing after the header an empty stream) and takes
// the size the decoder leaves, sound stream or not: that is the size the
// converter packed.
PictureShape PictureSizer::FromTree(uint32_t index, size_t packed) {
  PictureShape shape;
  const std::string_view name = ImageName(index);
  if (name.empty()) {
    shape.problem = "the record lies past the catalogue, so no c18 file belongs to it";
    return shape;
  }
  const std::string path = TreePicturePath(options_.tree, name);
  if (fs_ == nullptr) {
    shape.problem = "no file system to read the tree from";
    return shape;
  }
  const ReadResult read = fs_->Read(path, file_);
  if (!read.opened || read.length < 0) {
    const std::string reason = read.problem.empty() ? std::string() : ": " + read.problem;
    shape.problem = ToHostPath(path) + (read.missing  ? " does not exist"
                                        : read.opened ? " could not be read" + reason
                                                      : " cannot be opened" + reason);
    return shape;
  }
  // A 7-byte file counts as 20 bytes, which makes stream and stream_end equal. Without the max,
  // stream_end would lie before stream.
  const size_t length = std::max(static_cast<size_t>(read.length), kC18HeaderSize);
  DecodedImage image;
  image.stream = file_.data() + kC18HeaderSize;
  image.stream_end = file_.data() + length;
  image.pixels = pixels_.data();
  DecodeLuma(*decoder_, image);
  // Stored before the length check, so the source size is reported even when the reduced size is
  // rejected.
  shape.source_width = image.width;
  shape.source_height = image.height;
  const ReducedSize reduced = ReduceSize(image.width, image.height);
  const int32_t expected = PackedLength(reduced.width, reduced.height);
  if (static_cast<size_t>(expected) != packed) {
    shape.problem = FormatText("%s is %d x %d, which reduces to %d x %d and packs to %d bytes, but the record holds "
                               "%zu",
                               ToHostPath(path).c_str(), image.width, image.height, reduced.width, reduced.height,
                               expected, packed);
    return shape;
  }
  shape.width = reduced.width;
  shape.height = reduced.height;
  shape.source = SizeSource::kTree;
  return shape;
}

}  // namespace tarnpak::inspect
