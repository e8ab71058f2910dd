#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnpak::inspect {

// A picture record decodes to its packed 4-bit pixels, two per byte. The
// converter's pixel buffer holds 1,048,576 decoded pixels, a sixteenth of
// which survive the reduction, so no sound record packs more than this.
inline constexpr size_t kMaxPackedBytes = (1u << 20) / 16 / 2;

// The size almost every picture has after the reduction (640 x 480 / 4).
inline constexpr int kStandardWidth = 160;
inline constexpr int kStandardHeight = 120;

struct PictureDecode {
  size_t packed = 0;              // bytes of packed pixels
  size_t consumed = 0;            // record bytes up to and including the end byte
  const char* problem = nullptr;  // from the decoder; nullptr when sound
  // Bytes after the end byte beyond the one fill byte that makes the record
  // even.
  size_t trailing = 0;
};

// Decodes one record into `packed` (kMaxPackedBytes bytes).
PictureDecode DecodePictureRecord(std::span<const uint8_t> record, std::span<uint8_t> packed);

// Whether picture record `index` belongs to the leading, masked run of the
// ImageCatalogue, where nibble 0 is transparent.
bool IsMaskedPicture(uint32_t index);

// One nibble per pixel, row-major; the pixel an odd count left unpacked
// gets nibble 0.
void UnpackNibbles(std::span<const uint8_t> packed, int width, int height, std::vector<uint8_t>& nibbles);

// The grey level a nibble shows: 0 white to 15 black, in equal steps.
inline uint8_t NibbleGrey(uint8_t nibble) { return static_cast<uint8_t>(255 - 17 * nibble); }

}  // namespace tarnpak::inspect
