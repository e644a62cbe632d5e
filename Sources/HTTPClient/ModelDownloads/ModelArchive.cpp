#include "HTTPClient/ModelDownloads/ModelArchive.hpp"

#include "Identifier/Identifier.hpp"
#include "Platform/Net/URLError.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace quoril::HTTPClient::ModelArchive {

namespace {

// The sizes the archive declares for its entries, added up; absent when it cannot be read (unpacking reports why).
std::optional<std::uint64_t> declaredSize(const std::filesystem::path& archive) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(archive.c_str(), ZIP_RDONLY, &error), zip_discard);
    if (!zip) return std::nullopt;
    std::uint64_t total = 0;
    const auto count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE)) {
            return std::nullopt;
        }
        total += stat.size;
    }
    return total;
}

// Removes a folder when the scope ends, whatever happened.
struct RemovedAtExit {
    std::filesystem::path path;
    ~RemovedAtExit() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

Net::Request request(const URL& archiveURL) {
    const auto& text = archiveURL.absoluteString();
    if (!text.starts_with("https://")) {
        throw Net::URLError::make(Net::URLError::Code::unsupportedURL, "model archives come over https only");
    }
    Net::Request result;
    result.url = text;
    result.followRedirects = true;
    return result;
}

std::vector<std::string> install(const FileSystem& fileSystem, const std::filesystem::path& archive,
                                 const std::filesystem::path& modelsDirectory, const Models::LocalModel& model,
                                 std::uint64_t maximumSize) {
    const std::string name(model.rawValue());
    if (!Identifier::isSafePathComponent(name)) {
        throw Identifier::Error(Identifier::Error::Case::unsafePathComponent, name);
    }
    if (auto size = declaredSize(archive); size && *size > maximumSize) {
        throw Net::URLError::make(Net::URLError::Code::dataLengthExceedsMaximum, "model archive too large");
    }
    std::filesystem::create_directories(modelsDirectory);
    const auto staging = modelsDirectory / (".unpacking-" + Identifier::random(16).pathComponent());
    RemovedAtExit cleanup{staging};
    std::filesystem::create_directory(staging);
    fileSystem.unzipItem(FileURL::file(archive), FileURL::directory(staging));

    const auto unpacked = staging / name;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(unpacked))) {
        throw Error(Net::URLError::domain, -1100, "fileDoesNotExist");
    }
    // The earlier copy goes aside into the staging folder, the new one takes its place, and the staging folder
    // with the earlier copy and whatever else the archive held goes when the scope ends.
    const auto destination = modelsDirectory / name;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination))) {
        std::filesystem::rename(destination, staging / ".previous");
    }
    std::filesystem::rename(unpacked, destination);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(destination)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quoril::HTTPClient::ModelArchive
