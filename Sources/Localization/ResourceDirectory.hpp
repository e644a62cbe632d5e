#pragma once

#include <filesystem>
#include <optional>

namespace quoril::Localization {

// Where the files shipped beside the program live (texts per language, the what's-new list): the folder
// "share/quoril" next to the executable's folder (build tree and installed tree alike), else the one under
// the install prefix compiled in. Absent when neither exists. Each module keeps its files in a subfolder
// named after it.
std::optional<std::filesystem::path> resourceDirectory();

// The file of a module's resource, when the resource directory holds it.
std::optional<std::filesystem::path> resourceFile(std::string_view module, std::string_view name);

}  // namespace quoril::Localization
