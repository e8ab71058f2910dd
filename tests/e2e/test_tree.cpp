/*
 * Builds small input trees on disk and the script bytes to put in them. Model paths keep the
 * converter's backslashes, so they go through HostPath before a file is opened; NewTree makes the
 * folders that they point into.
 */
#include "e2e/test_tree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/catalogue.h"

namespace tarnpak::e2e {

namespace fs = std::filesystem;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Work() { return Setting("TARNPAK_E2E_WORK"); }
std::string Converter() { return Setting("TARNPAK_E2E_CONVERTER"); }

Bytes ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty result, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string ModelScriptPath(const std::string& root, size_t index) {
  return root + "\\snx\\" + ScriptCatalogue()[index].name + ".snx";
}

std::string ModelPicturePath(const std::string& root, size_t index, bool mask) {
  return root + "\\c18\\" + ImageCatalogue()[index].name + (mask ? "m.c18" : ".c18");
}

std::string HostPath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string NewTree(const std::string& name) {
  const std::string root = Work() + "/trees/" + name;
  // Clears what an earlier run left, so that no old file joins the new tree.
  fs::remove_all(root);
  fs::create_directories(root + "/snx");
  fs::create_directories(root + "/c18");
  return root;
}

void AppendMessage(Bytes& script, const std::string& text) {
  // "hi" becomes 21, 0, 'h', 'i', 0. The text must hold no zero byte, which would end the message
  // early.
  script.insert(script.end(), {21, 0});
  script.insert(script.end(), text.begin(), text.end());
  script.push_back(0);
}

std::vector<Bytes> MessageScripts(size_t count, uint32_t first) {
  std::vector<Bytes> scripts(count);
  uint32_t serial = first;
  for (Bytes& script : scripts) {
    for (int i = 0; i < 259; ++i) {
      char head[16];
      std::snprintf(head, sizeof head, "line %08u ", serial++);
      // The head is 14 characters, so 236 fill letters make 250. With its terminator a message
      // pools 251 bytes, 259 of them 65,009. The running serial keeps texts distinct across
      // scripts.
      AppendMessage(script, head + std::string(250 - 14, 'a' + static_cast<char>(serial % 26)));
    }
  }
  return scripts;
}

}  // namespace tarnpak::e2e
