#include "samplegen/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace tarnpak::samplegen {
namespace {

constexpr char kComment[] = "sample art; not from any game";

void SetSampling(jpeg_compress_struct& cinfo, Sampling sampling) {
  if (sampling == Sampling::kGrey) return;  // one component at 1x1
  const int h = sampling == Sampling::k1x1 ? 1 : 2;
  const int v = sampling == Sampling::k2x2 ? 2 : 1;
  cinfo.comp_info[0].h_samp_factor = h;
  cinfo.comp_info[0].v_samp_factor = v;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
}

uint8_t SamplingByte(Sampling sampling) {
  switch (sampling) {
    case Sampling::k2x2: return 0x22;
    case Sampling::k2x1: return 0x21;
    case Sampling::k1x1:
    case Sampling::kGrey: return 0x11;
  }
  return 0x11;
}

// libjpeg is C: an exception must not unwind through it, and a failure to
// encode our own pixels is a bug of the generator, so it ends the process.
[[noreturn]] void FailEncoding(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  std::fprintf(stderr, "tarnpak-samplegen: libjpeg: %s\n", message);
  std::exit(2);
}

}  // namespace

std::string EncodeJpeg(const Picture& picture, const JpegSettings& settings) {
  const bool grey = settings.sampling == Sampling::kGrey;
  std::vector<uint8_t> grey_pixels;
  const uint8_t* source = picture.pixels.data();
  if (grey && picture.channels == 3) {
    // ITU-R BT.601 luma, the same weights the colour transform uses.
    grey_pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (size_t i = 0; i < grey_pixels.size(); ++i) {
      const uint8_t* p = &picture.pixels[3 * i];
      grey_pixels[i] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    }
    source = grey_pixels.data();
  }
  if (!grey && picture.channels == 1) throw std::logic_error("colour stream from a grey picture");

  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  error.error_exit = FailEncoding;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, settings.quality, TRUE);  // TRUE: 8-bit tables only
  cinfo.optimize_coding = settings.optimize_huffman ? TRUE : FALSE;
  cinfo.restart_interval = 0;
  SetSampling(cinfo, settings.sampling);
  jpeg_start_compress(&cinfo, TRUE);
  if (settings.comment) {
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(kComment), sizeof kComment - 1);
  }
  const size_t row_bytes = static_cast<size_t>(picture.width) * (grey ? 1 : 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(source + cinfo.next_scanline * row_bytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string stream(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return stream;
}

// Header layout, little-endian: tag "C18\x1A",
// width, height, stream length, component count, sampling byte of the first
// component, the key colour 0xFFFF, four reserved zero bytes. The converter
// never reads it; the 0xFF bytes of the key colour must not be taken for a
// marker.
std::string MakeC18File(const Picture& picture, const JpegSettings& settings, const std::string& stream) {
  std::string file = "C18\x1A";
  auto put16 = [&file](uint32_t v) {
    file += static_cast<char>(v & 0xFF);
    file += static_cast<char>((v >> 8) & 0xFF);
  };
  put16(static_cast<uint32_t>(picture.width));
  put16(static_cast<uint32_t>(picture.height));
  put16(static_cast<uint32_t>(stream.size()) & 0xFFFF);
  put16(static_cast<uint32_t>(stream.size()) >> 16);
  file += static_cast<char>(settings.sampling == Sampling::kGrey ? 1 : 3);
  file += static_cast<char>(SamplingByte(settings.sampling));
  file += "\xFF\xFF";
  file.append(4, '\0');
  file += stream;
  return file;
}

}  // namespace tarnpak::samplegen
