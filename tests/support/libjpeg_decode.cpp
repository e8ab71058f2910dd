/*
 * Runs libjpeg over a stream in memory and hands back the luminance as packed bytes, with trouble
 * turned into text. DecodeGreyInto sets up the error manager and the decompressor, Decode drives
 * libjpeg through its fixed call order, and DecodeWithLibjpeg wraps both for callers that want a
 * picture of exact size. OnError and OnMessage reach the shared ErrorManager through cinfo->err,
 * so that pointer must be set before any other libjpeg call.
 */
#include "support/libjpeg_decode.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tarnpak::testing {
namespace {

// manager has to stay the first member: cinfo->err points at it, and the callbacks cast that
// pointer back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int warnings;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Keeps the first warning's text; trace messages (level > 0) are dropped.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  // Every warning is counted but only the first is formatted; a later error overwrites the text in
  // OnError.
  if (level < 0 && error->warnings++ == 0) (*cinfo->err->format_message)(cinfo, error->message);
}

// The decode proper. An error jumps back to the setjmp here from inside
// libjpeg's C code, so this frame holds nothing but pointers that are not
// changed after the setjmp, and the caller owns every C++ object.
bool Decode(jpeg_decompress_struct* cinfo, ErrorManager* error, std::span<const uint8_t> stream, J_DCT_METHOD method,
            std::vector<uint8_t>* pixels) {
  if (setjmp(error->jump) != 0) return false;
  jpeg_mem_src(cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_GRAYSCALE;
  cinfo->dct_method = method;
  jpeg_start_decompress(cinfo);
  const size_t width = cinfo->output_width;
  // Output sizes are known only after jpeg_start_decompress, so the buffer can grow no earlier. A
  // larger buffer keeps its old bytes past the picture.
  if (pixels->size() < width * cinfo->output_height) pixels->resize(width * cinfo->output_height);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels->data() + cinfo->output_scanline * width;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

LibjpegFrame DecodeGreyInto(std::span<const uint8_t> stream, std::vector<uint8_t>& pixels, LibjpegTransform transform) {
  jpeg_decompress_struct cinfo{};
  ErrorManager error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnError;
  error.manager.emit_message = OnMessage;
  jpeg_create_decompress(&cinfo);
  const bool decoded =
      Decode(&cinfo, &error, stream, transform == LibjpegTransform::kFloat ? JDCT_FLOAT : JDCT_ISLOW, &pixels);
  LibjpegFrame frame;
  // Stays 0 x 0 when the error came before libjpeg had worked out the output size.
  frame.width = static_cast<int>(cinfo.output_width);
  frame.height = static_cast<int>(cinfo.output_height);
  // Reached after success and failure alike, since the longjmp ends inside Decode.
  jpeg_destroy_decompress(&cinfo);
  if (!decoded) {
    frame.failed = true;
    frame.problem = std::string("libjpeg: ") + error.message;
  } else if (error.warnings > 0) {
    frame.problem = std::string("libjpeg warning: ") + error.message;
  }
  return frame;
}

GreyPicture DecodeWithLibjpeg(std::span<const uint8_t> stream, LibjpegTransform transform) {
  GreyPicture picture;
  const LibjpegFrame frame = DecodeGreyInto(stream, picture.pixels, transform);
  picture.problem = frame.problem;
  if (frame.failed) {
    picture.pixels.clear();
    return picture;
  }
  picture.width = frame.width;
  picture.height = frame.height;
  // Cuts off what a larger buffer would leave behind, giving exactly width x height bytes.
  picture.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  return picture;
}

}  // namespace tarnpak::testing
