#pragma once

// Small data trees that a test writes itself under the work directory, and
// the paths the converter builds into them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnpak::e2e {

using Bytes = std::vector<uint8_t>;

// The settings CTest hands the end-to-end tests through the environment
// (empty when not set).
std::string Setting(const char* name);
std::string Work();       // TARNPAK_E2E_WORK: a folder of the test's own
std::string Converter();  // TARNPAK_E2E_CONVERTER: the tool under test

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);  // creates the folders on the way
Bytes BytesOf(std::string_view text);

// Paths as the converter builds them from its argument, backslashes and all,
// written here from the naming rule alone (Model: not the converter's path
// builders); HostPath turns one into the path to open here.
std::string ModelScriptPath(const std::string& root, size_t index);
std::string ModelPicturePath(const std::string& root, size_t index, bool mask = false);
std::string HostPath(std::string path);

// A fresh tree with empty snx and c18 folders under the work directory.
std::string NewTree(const std::string& name);

// Opcode 21: a message with its leading byte.
void AppendMessage(Bytes& script, const std::string& text);

// Scripts of 259 distinct 250-byte messages each, about 65,000 pooled bytes
// per script; the first message is numbered `first`.
std::vector<Bytes> MessageScripts(size_t count, uint32_t first = 0);

}  // namespace tarnpak::e2e
