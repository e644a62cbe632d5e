#pragma once

#include "FileSystem/FileSystem.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Net/HTTPEngine.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quoril::HTTPClient {

// Downloaded archives of on-device models and their unpacking into the local-model directory.
namespace ModelArchive {

// The most an archive may unpack to.
inline constexpr std::uint64_t maximumUnpackedSize = 64ull << 30;

// The GET of an archive: https only, following redirects on https only. Throws URLError unsupportedURL for any
// other scheme: an archive becomes code that runs on this machine.
Net::Request request(const URL& archiveURL);

// Unpacks the archive into a fresh folder beside the models and moves the model's own directory (named after its
// raw text) into place, replacing an earlier copy of that model only; everything else the archive holds is
// dropped. The names in the installed directory. Throws URLError -1103 when the archive declares more than the
// maximum, -1100 when it holds no directory of the model, the file system's errors when it cannot be unpacked,
// and Identifier::Error for a model text that cannot be one folder name. Nothing is left behind on failure.
std::vector<std::string> install(const FileSystem& fileSystem, const std::filesystem::path& archive,
                                 const std::filesystem::path& modelsDirectory, const Models::LocalModel& model,
                                 std::uint64_t maximumSize = maximumUnpackedSize);

}  // namespace ModelArchive

}  // namespace quoril::HTTPClient
