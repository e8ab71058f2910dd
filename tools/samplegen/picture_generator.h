#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnpak::samplegen {

// Receives one generated file: its name inside c18/ and its bytes.
using FileSink = std::function<void(const std::string& file_name, const std::string& bytes)>;

// Every ImageCatalogue picture as a c18 file, and a mask file "<name>m.c18"
// for each picture of the leading run. Mostly 640 x 480 colour at 2x2
// sampling; some 690 x 480, some 2x1 and 1x1 sampling, some greyscale, a few
// odd sizes. Each file stays under the converter's 262,144-byte read limit.
// With `count`, only the first `count` pictures (and their masks), every one
// at 64 x 48: seeds for fuzzing, which runs faster the smaller its inputs.
void GeneratePictures(uint64_t seed, const FileSink& sink, size_t count = 0);

}  // namespace tarnpak::samplegen
