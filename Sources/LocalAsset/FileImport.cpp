#include "LocalAsset/FileImport.hpp"

#include <chrono>

namespace quoril {

namespace {

LocalAsset::File copyIntoContainer(const FileURL& source, const FileSystem& fileSystem, const std::string& fileName) {
    // The name must be one path component before anything is made.
    if (!Identifier::isSafePathComponent(fileName)) {
        throw Identifier::Error(Identifier::Error::Case::unsafePathComponent, fileName);
    }
    const auto id = Identifier::random(16);
    fileSystem.createTemporaryDirectory(id.pathComponent());
    const auto copy = fileSystem.urlForTemporaryFile(id.pathComponent()).appending(fileName, false);
    fileSystem.copyItem(source, copy);
    const auto extension = copy.relative.extension().string();
    const auto bare = extension.empty() ? extension : extension.substr(1);
    return LocalAsset::File{
        .id = id,
        .itemID = Identifier::random(16),
        .parentID = std::nullopt,
        .relativePath = fileSystem.relativePath(copy),
        .fileName = copy.relative.stem().string(),
        .fileExtension = bare,
        .fileSize = fileSystem.sizeOfFile(copy),
        .kind = UTTypeExtensions::UTType::fromFilenameExtension(bare).value_or(UTTypeExtensions::UTType::data()),
        .metadata = LocalAssetFileMetadata::None{},
        .addedAt = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()),
    };
}

}  // namespace

Task<LocalAsset::File> importAsync(FileURL url, FileSystem fileSystem) {
    co_return copyIntoContainer(url, fileSystem, url.lastPathComponent());
}

Task<LocalAsset::File> importImageAsync(std::filesystem::path image, FileSystem fileSystem, std::string fileName) {
    co_return copyIntoContainer(FileURL::file(std::move(image)), fileSystem, fileName + ".png");
}

}  // namespace quoril
