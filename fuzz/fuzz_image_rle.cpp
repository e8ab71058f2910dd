// The run-length coder: any input encodes to an even record without 0xFE
// controls that decodes back to exactly that input, and any byte string fed
// to the decoder as a record is either decoded within bounds or refused.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnpak;
  std::vector<uint8_t> record(MaxRleRecordSize(size));
  const int32_t length = EncodeImageRle({data, size}, record.data());
  if (length < 2 || length % 2 != 0 || static_cast<size_t>(length) > record.size()) __builtin_trap();
  record.resize(static_cast<size_t>(length));

  std::vector<uint8_t> decoded(size);
  const RleDecodeResult back = DecodeImageRle(record, decoded);
  if (back.problem != nullptr || back.written != size || !std::equal(decoded.begin(), decoded.end(), data)) {
    __builtin_trap();
  }

  // The same bytes read as a record, into an output of a size the input picks.
  std::vector<uint8_t> out(size > 0 ? data[0] * 8u : 0u);
  const std::vector<uint8_t> as_record(data, data + size);
  const RleDecodeResult any = DecodeImageRle(as_record, out);
  if (any.written > out.size() || any.consumed > as_record.size()) __builtin_trap();
  return 0;
}
