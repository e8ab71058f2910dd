// The picture path over arbitrary c18 bytes: decode, reduce, pack and encode,
// as the image phase does. The input is cut at its first "MASK" tag into a
// mask file and a picture file, decoded in that order by one decoder, so that
// tables defined by the mask carry over to the picture as they do in a run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_reduce.h"
#include "image/image_rle.h"
#include "image/luma_decoder.h"

namespace {

using namespace tarnpak;

struct Buffers {
  std::unique_ptr<uint8_t[]> picture_pixels = std::make_unique<uint8_t[]>(kPixelBufferSize);
  std::unique_ptr<uint8_t[]> shared_pixels = std::make_unique<uint8_t[]>(kPixelBufferSize);
};

// A file as it was read: exactly its bytes, so any read past them is caught.
DecodedImage Record(const std::vector<uint8_t>& file, uint8_t* pixels, uint8_t group) {
  DecodedImage image;
  const size_t header = std::min(file.size(), kC18HeaderSize);
  image.stream = file.data() + header;
  image.stream_end = file.data() + file.size();
  image.pixels = pixels;
  image.group = group;
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFileBufferSize * 2) return -1;
  static Buffers buffers;
  const uint8_t* tag = static_cast<const uint8_t*>(memmem(data, size, "MASK", 4));
  std::vector<uint8_t> mask_file, picture_file;
  if (tag != nullptr) {
    mask_file.assign(data, tag);
    picture_file.assign(tag + 4, data + size);
  } else {
    picture_file.assign(data, data + size);
  }
  picture_file.resize(std::min(picture_file.size(), kFileBufferSize));
  mask_file.resize(std::min(mask_file.size(), kFileBufferSize));

  LumaDecoder decoder;
  const uint8_t group = tag != nullptr ? kMaskGroup : static_cast<uint8_t>(size % 3);
  DecodedImage mask = Record(mask_file, buffers.shared_pixels.get(), kMaskGroup);
  if (tag != nullptr) (void)DecodeLuma(decoder, mask);
  DecodedImage picture = Record(picture_file, buffers.picture_pixels.get(), group);
  (void)DecodeLuma(decoder, picture);
  if (picture.width < 0 || picture.height < 0 ||
      static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) > kPixelBufferSize) {
    __builtin_trap();
  }
  PackImage(picture, mask);

  static std::vector<uint8_t> record(kPixelBufferSize + kPixelBufferSize / 64);
  const int32_t length = EncodeImageRle(picture, record.data());
  const size_t packed = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) / 2;
  static std::vector<uint8_t> decoded(kPixelBufferSize);
  const RleDecodeResult back = DecodeImageRle({record.data(), static_cast<size_t>(length)}, decoded);
  if (length % 2 != 0 || back.problem != nullptr || back.written != packed ||
      !std::equal(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(packed), picture.pixels)) {
    __builtin_trap();
  }
  return 0;
}
