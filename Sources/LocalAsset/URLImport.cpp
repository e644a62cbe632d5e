#include "LocalAsset/URLImport.hpp"

#include "LocalAsset/FileMetadata.hpp"
#include "LocalAsset/LocalAssetError.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quoril {

namespace {

constexpr std::string_view queueLabel = "app.velmora.localasset.urlimporter";
constexpr std::uintmax_t weblocLimit = 1 << 20;

LocalAsset link(URL url) {
    return LocalAsset(LocalAsset::URL{.id = Identifier::random(16),
                                      .url = std::move(url),
                                      .itemID = Identifier::random(16),
                                      .parentID = std::nullopt,
                                      .title = std::nullopt,
                                      .description = std::nullopt});
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The type the name's extension claims among the data types; data itself when none does.
UTTypeExtensions::UTType kindOf(const std::string& fileName) {
    const auto extension = std::filesystem::path(fileName).extension().string();
    if (extension.size() > 1) {
        const auto claimed = UTTypeExtensions::UTType::fromFilenameExtension(extension.substr(1));
        if (claimed && claimed->conforms(UTTypeExtensions::UTType::data())) return *claimed;
    }
    return UTTypeExtensions::UTType::data();
}

}  // namespace

LocalAsset::File importSync(const URL& url, const FileSystem& fileSystem) {
    if (isDirectory(url).value_or(false)) throw LocalAssetError(LocalAssetError::Case::triedToImportDirectory);
    const auto id = Identifier::random(16);
    const auto itemID = Identifier::random(16);
    const auto directoryID = id.base64URLEncodedString();
    const auto directoryItemID = itemID.base64URLEncodedString();
    const auto fileName = url.lastPathComponent();
    const auto kind = kindOf(fileName);
    FileURL destination;
    std::int64_t fileSize = 0;
    try {
        fileSystem.createDirectoryForAttachment(directoryID, directoryItemID);
        destination = fileSystem.urlForAttachment(directoryID, directoryItemID, fileName);
        fileSystem.coordinatedCopyItem(FileURL::file(url.path()), destination, nullptr);
        fileSize = fileSystem.sizeOfFile(destination);
    } catch (...) {
        const auto cause = std::current_exception();
        try {
            fileSystem.removeDirectoryForAttachment(directoryID, directoryItemID);
        } catch (...) {
            // What could not be removed stays; the import's own error is the one to report.
        }
        throw LocalAssetError(LocalAssetError::Case::couldNotImportURL, cause);
    }
    return LocalAsset::File{
        .id = id,
        .itemID = itemID,
        .parentID = std::nullopt,
        .relativePath = fileSystem.relativePath(destination),
        .fileName = fileName,
        .fileExtension = kind.preferredFilenameExtension().value_or(""),
        .fileSize = fileSize,
        .kind = kind,
        .metadata = fileMetadata(destination, kind),
        .addedAt = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()),
    };
}

URLImportResult importSync(const std::vector<URL>& urls, const FileSystem& fileSystem) {
    URLImportResult result;
    for (const auto& url : urls) {
        if (!url.isFileURL()) {
            result.assets.push_back(link(url));
            continue;
        }
        if (lowercased(url.pathExtension()) == "webloc") {
            try {
                result.assets.push_back(link(weblocTargetURL(url)));
                continue;
            } catch (...) {
                // Not a readable saved link: it is taken as the file it is.
            }
        }
        try {
            result.assets.emplace_back(importSync(url, fileSystem));
        } catch (...) {
            result.failures.emplace_back(url, std::current_exception());
        }
    }
    return result;
}

Task<URLImportResult> importAsync(std::vector<URL> urls, FileSystem fileSystem, std::shared_ptr<Executor> queue) {
    // Copies block: they run on the blocking pool, never on a task thread.
    auto executor = queue ? std::move(queue) : makeSerialQueue(std::string(queueLabel), globalPool());
    co_await hopTo(std::move(executor));
    co_return importSync(urls, fileSystem);
}

URL weblocTargetURL(const URL& url) {
    const auto path = url.path();
    // A saved link is a few hundred bytes; a large file with the extension is not read into memory whole.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > weblocLimit) throw Error(CocoaError::domain, 259, "fileReadCorruptFile");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw POSIXError::make(errno ? errno : ENOENT, path);
    const Data bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw POSIXError::make(EIO, path);
    const auto list = PropertyListSerialization::propertyList(bytes);
    if (const auto* dictionary = list.get<PropertyList::Dictionary>()) {
        if (const auto entry = dictionary->find("URL"); entry != dictionary->end()) {
            if (const auto* text = entry->second.get<std::string>()) {
                if (auto target = URL::fromString(*text)) return *target;
            }
        }
    }
    throw Error(CocoaError::domain, 259, "fileReadCorruptFile");
}

}  // namespace quoril
