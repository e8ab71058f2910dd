/*
 * Turns arrays of pixels into complete PNG files in memory through libpng. Both public functions
 * check the pixel count, build a table of row pointers and pass it with a PngLayout to Encode,
 * which does the libpng calls. Output reaches the caller's vector through a write callback, and
 * errors come back through a longjmp into Encode. An empty string means success, and any other
 * result is the problem.
 */
#include "inspect/png_encoder.h"

#include <png.h>

#include <csetjmp>

#include "inspect/picture.h"

namespace tarnpak::inspect {
namespace {

// One sink serves as both the write pointer and the error pointer of libpng. It lives in Encode's
// stack frame, which outlasts the png struct.
struct PngSink {
  std::vector<uint8_t>* out;
  const char* error;
};

// libpng delivers the file in many pieces, so each call appends, and Encode has to clear the
// vector first.
void AppendToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + length);
}

// A null flush function next to a custom writer would make libpng use its default flush, which
// treats the write pointer as a FILE.
void FlushNothing(png_structp) {}

// libpng requires that an error handler does not return. The message is saved first, then the jump
// lands in the setjmp branch of Encode.
void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->error = message;  // libpng's messages are static texts
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// An empty palette or alpha span means that Encode leaves out that chunk.
struct PngLayout {
  int width;
  int height;
  int bit_depth;
  int color_type;
  std::span<png_color> palette;
  std::span<png_byte> alpha;
};

// `rows` holds one pointer per row of ready-packed PNG pixel data. Nothing
// with a destructor lives between setjmp and the end of the write.
std::string Encode(const PngLayout& layout, png_bytepp rows, std::vector<uint8_t>& out) {
  out.clear();
  PngSink sink{&out, nullptr};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  if (png == nullptr) return "libpng could not start";
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 on the direct call and 1 after OnPngError jumps back, so this one branch
  // cleans up for both kinds of failure. Bytes appended before an error stay in out.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.error != nullptr ? sink.error : "libpng failed";
  }
  png_set_write_fn(png, &sink, AppendToSink, FlushNothing);
  // The header goes first because libpng checks the palette against the colour type and bit depth
  // set here.
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
               layout.bit_depth, layout.color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.alpha.empty()) {
    png_set_tRNS(png, info, layout.alpha.data(), static_cast<int>(layout.alpha.size()), nullptr);
  }
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

std::string CheckSize(size_t have, size_t per_pixel, int width, int height) {
  // Tested before the casts below, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0) return "a picture needs at least one pixel";
  if (have != per_pixel * static_cast<size_t>(width) * static_cast<size_t>(height)) return "pixel count mismatch";
  return {};
}

}  // namespace

std::string EncodeNibblePng(std::span<const uint8_t> nibbles, int width, int height, bool transparent_zero,
                            std::vector<uint8_t>& png) {
  if (std::string problem = CheckSize(nibbles.size(), 1, width, height); !problem.empty()) return problem;
  // Each PNG row starts on a new byte, so the width is rounded up: 5 pixels take 3 bytes, and the
  // last low nibble stays 0.
  const size_t row_bytes = (static_cast<size_t>(width) + 1) / 2;
  std::vector<png_byte> packed(row_bytes * static_cast<size_t>(height), 0);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (size_t y = 0; y < rows.size(); ++y) {
    png_bytep row = packed.data() + y * row_bytes;
    rows[y] = row;
    const uint8_t* source = nibbles.data() + y * static_cast<size_t>(width);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      // The left pixel of a pair goes into the high nibble: 3 then 10 become 0x3A. The mask keeps
      // a value above 15 from spilling into its neighbour, and the OR relies on the buffer
      // starting at zero.
      row[x / 2] |= static_cast<png_byte>((source[x] & 15) << (x % 2 == 0 ? 4 : 0));
    }
  }
  png_color palette[16];
  for (uint8_t i = 0; i < 16; ++i) palette[i] = {NibbleGrey(i), NibbleGrey(i), NibbleGrey(i)};
  // One entry is enough, since PNG treats palette indexes without an alpha entry as opaque.
  png_byte alpha[1] = {0};
  const PngLayout layout{width,   height,
                         4,       PNG_COLOR_TYPE_PALETTE,
                         palette, transparent_zero ? std::span<png_byte>(alpha) : std::span<png_byte>()};
  return Encode(layout, rows.data(), png);
}

std::string EncodeRgbPng(std::span<const uint8_t> rgb, int width, int height, std::vector<uint8_t>& png) {
  if (std::string problem = CheckSize(rgb.size(), 3, width, height); !problem.empty()) return problem;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (size_t y = 0; y < rows.size(); ++y) {
    // The row pointers refer straight to the caller's pixels, so nothing is copied.
    rows[y] = const_cast<png_bytep>(rgb.data() + y * 3 * static_cast<size_t>(width));  // libpng only reads them
  }
  const PngLayout layout{width, height, 8, PNG_COLOR_TYPE_RGB, {}, {}};
  return Encode(layout, rows.data(), png);
}

}  // namespace tarnpak::inspect
