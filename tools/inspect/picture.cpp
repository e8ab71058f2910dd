/*
 * Decodes picture records to packed pixels and spreads those to one nibble per pixel, high nibble
 * first.
 */
#include "inspect/picture.h"

#include "catalogue/catalogue.h"
#include "image/image_rle.h"

namespace tarnpak::inspect {

PictureDecode DecodePictureRecord(std::span<const uint8_t> record, std::span<uint8_t> packed) {
  const RleDecodeResult result = DecodeImageRle(record, packed);
  PictureDecode decode;
  decode.packed = result.written;
  decode.consumed = result.consumed;
  decode.problem = result.problem;
  if (result.problem == nullptr) {
    // Consumed 7 rounds up to 8, so a 10-byte record has 2 trailing bytes and a 7-byte one none.
    const size_t with_fill = result.consumed + (result.consumed & 1);
    if (record.size() > with_fill) decode.trailing = record.size() - with_fill;
  }
  return decode;
}

bool IsMaskedPicture(uint32_t index) { return index < MaskImageRange().size(); }

void UnpackNibbles(std::span<const uint8_t> packed, int width, int height, std::vector<uint8_t>& nibbles) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  nibbles.assign(count, 0);
  // Stops at the shorter side: missing pixels stay 0, surplus bytes are ignored.
  for (size_t i = 0; i < packed.size() && 2 * i < count; ++i) {
    nibbles[2 * i] = packed[i] >> 4;
    if (2 * i + 1 < count) nibbles[2 * i + 1] = packed[i] & 15;
  }
}

}  // namespace tarnpak::inspect
