#pragma once

#include "FileSystem/FileSystem.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Platform/Async/Task.hpp"

#include <filesystem>
#include <string>

namespace quoril {

// Takes the file at the URL into the container, as a copy of its own below tmp, and describes it as the
// file of a new item. The original stays where it is.
Task<LocalAsset::File> importAsync(FileURL url, FileSystem fileSystem);
// The same for a shipped PNG picture, stored under the file name with ".png" added.
Task<LocalAsset::File> importImageAsync(std::filesystem::path image, FileSystem fileSystem, std::string fileName);

}  // namespace quoril
