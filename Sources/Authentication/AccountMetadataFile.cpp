#include "Authentication/AccountMetadataFile.hpp"

#include "Database/KeyMaterial.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace quoril::Authentication::AccountMetadataFile {

namespace KeyMaterial = Database::KeyMaterial;

namespace {

std::optional<Data> readWholeFile(const std::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    Data bytes(static_cast<std::size_t>(status.st_size));
    auto count = readFully(file.get(), bytes);
    if (count < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

// The plain JSON of the file: a sealed file opened, a file written before sealing as it is.
std::optional<Data> plainContent(Data stored) {
    if (!KeyMaterial::isSealed(stored)) return stored;
    try {
        return KeyMaterial::open(stored);
    } catch (const KeyMaterial::Error& error) {
        if (error.errorCase() == KeyMaterial::ErrorCase::storageKeyNotLoaded) throw;
        return std::nullopt;  // damaged, or sealed under another device's key: lost either way
    }
}

// The sealed form of the JSON text. A sealed value of a plain key's size would read back as plain, so such
// a text gets one trailing space (insignificant to JSON) before sealing.
Data sealedContent(std::string text) {
    auto sealed = KeyMaterial::seal({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (KeyMaterial::isSealed(sealed)) return sealed;
    text.push_back(' ');
    return KeyMaterial::seal({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

std::optional<Models::AccountEncryptedMetadata> read(const FileSystem& fileSystem, const Identifier& accountID) {
    std::optional<Data> stored;
    try {
        stored = readWholeFile(fileSystem.urlForCurrentAccount(accountID.base64URLEncodedString()).path());
    } catch (const Identifier::Error&) {
        return std::nullopt;  // an identifier that names no file of its own has none
    }
    if (!stored) return std::nullopt;
    auto plain = plainContent(std::move(*stored));
    if (!plain) return std::nullopt;
    try {
        auto json = JSON::decode(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
        return Models::AccountEncryptedMetadata::fromJSON(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write(const FileSystem& fileSystem, const Identifier& accountID,
           const Models::AccountEncryptedMetadata& metadata) {
    const auto& id = accountID.base64URLEncodedString();
    fileSystem.createDirectoryForCurrentAccount(id);
    auto url = fileSystem.urlForCurrentAccount(id);
    fileSystem.secureFile(url.deletingLastPathComponent());
    auto sealed = sealedContent(metadata.toJSON().encode());
    fileSystem.writeData(sealed, url);
    fileSystem.secureFile(url);
}

}  // namespace quoril::Authentication::AccountMetadataFile
