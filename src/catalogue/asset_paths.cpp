/*
 * Builds the script, picture and mask paths through one shared helper that joins root, folder,
 * name and suffix.
 */
#include "catalogue/asset_paths.h"

namespace tarnpak {
namespace {

// ROOT + folder + NAME + suffix in one allocation.
std::string JoinPath(std::string_view root, std::string_view folder, std::string_view name, std::string_view suffix) {
  std::string path;
  path.reserve(root.size() + folder.size() + name.size() + suffix.size());
  path.append(root).append(folder).append(name).append(suffix);
  return path;
}

}  // namespace

// The folder brings both backslashes, so a root should come without a trailing one: D:\game and
// INIT give D:\game\snx\INIT.snx.
std::string ScriptPath(std::string_view root, std::string_view name) { return JoinPath(root, "\\snx\\", name, ".snx"); }

std::string PicturePath(std::string_view root, std::string_view name) {
  return JoinPath(root, "\\c18\\", name, ".c18");
}

std::string MaskPath(std::string_view root, std::string_view name) { return JoinPath(root, "\\c18\\", name, "m.c18"); }

}  // namespace tarnpak
