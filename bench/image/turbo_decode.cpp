/*
 * Runs libjpeg's calls in the order they require over a stream in memory; a fatal decoding error
 * ends the process through the standard error handler.
 */
#include "turbo_decode.h"

#include <cstdio>

#include <jpeglib.h>

namespace tarnpak::bench {

void DecodeWithTurbo(const uint8_t* stream, size_t size, uint8_t* pixels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Must follow jpeg_read_header, which sets a default here, and precede jpeg_start_decompress,
  // which acts on it.
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace tarnpak::bench
