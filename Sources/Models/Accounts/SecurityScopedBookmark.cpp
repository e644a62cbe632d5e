#include "Models/Accounts/SecurityScopedBookmark.hpp"

#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace quoril::Models {

namespace {

// "QBMK", a format version, the device and inode numbers (8 bytes each, little-endian), the path's length
// (4 bytes, little-endian) and the path's bytes.
constexpr std::array<std::uint8_t, 4> magic{'Q', 'B', 'M', 'K'};
constexpr std::uint8_t formatVersion = 1;
constexpr std::size_t headerSize = magic.size() + 1 + 8 + 8 + 4;

struct Bookmark {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string path;
};

void appendLittleEndian(Data& data, std::uint64_t value, std::size_t size) {
    for (std::size_t index = 0; index < size; ++index) data.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

std::uint64_t readLittleEndian(const Data& data, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < size; ++index) value |= std::uint64_t{data[offset + index]} << (8 * index);
    return value;
}

std::optional<Bookmark> parse(const Data& data) {
    if (data.size() < headerSize || !std::equal(magic.begin(), magic.end(), data.begin()) ||
        data[magic.size()] != formatVersion)
        return std::nullopt;
    Bookmark bookmark{readLittleEndian(data, 5, 8), readLittleEndian(data, 13, 8), {}};
    const std::uint64_t length = readLittleEndian(data, 21, 4);
    if (length == 0 || length != data.size() - headerSize) return std::nullopt;
    bookmark.path.assign(reinterpret_cast<const char*>(data.data() + headerSize), length);
    if (bookmark.path.front() != '/' || bookmark.path.find('\0') != std::string::npos) return std::nullopt;
    return bookmark;
}

const char* errorCaseName(SecurityScopedBookmark::ErrorCase errorCase) {
    switch (errorCase) {
        case SecurityScopedBookmark::ErrorCase::invalidBookmarkData: return "invalidBookmarkData";
        case SecurityScopedBookmark::ErrorCase::notAFileURL: return "notAFileURL";
    }
    return "unknown";
}

}  // namespace

SecurityScopedBookmark::Error::Error(ErrorCase errorCase)
    : CaseError("Models.SecurityScopedBookmark.Error", errorCase, errorCaseName(errorCase)) {}

Data SecurityScopedBookmark::bookmarkData(const URL& url) {
    if (!url.isFileURL()) throw Error(ErrorCase::notAFileURL);
    const std::string path = url.path();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw POSIXError::make(errno, path);
    Data data(magic.begin(), magic.end());
    data.push_back(formatVersion);
    appendLittleEndian(data, status.st_dev, 8);
    appendLittleEndian(data, status.st_ino, 8);
    appendLittleEndian(data, path.size(), 4);
    data.insert(data.end(), path.begin(), path.end());
    return data;
}

SecurityScopedBookmark::Resolution SecurityScopedBookmark::resolve() const {
    auto bookmark = parse(data);
    if (!bookmark) throw Error(ErrorCase::invalidBookmarkData);
    struct stat status {};
    if (::stat(bookmark->path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw CocoaError::make(CocoaError::Code::fileReadNoSuchFile, bookmark->path);
        throw POSIXError::make(errno, bookmark->path);
    }
    const bool isStale = status.st_ino != bookmark->inode || status.st_dev != bookmark->device;
    URL root = URL::fileURLWithPath(bookmark->path, S_ISDIR(status.st_mode));
    return {{url, std::move(root)}, isStale};
}

JSON SecurityScopedBookmark::toJSON() const {
    return std::move(WireWriter().put("url", JSON(url.absoluteString())).put("data", data)).json();
}

SecurityScopedBookmark SecurityScopedBookmark::fromJSON(const JSON& value) {
    JSONReader reader(value);
    const std::string text = reader.decode<std::string>("url");
    auto url = URL::fromString(text);
    if (!url) throw DecodingError(DecodingError::Case::dataCorrupted, {"url"}, "Invalid URL string.");
    return {std::move(*url), reader.decode<Data>("data")};
}

std::size_t SecurityScopedBookmark::hash() const noexcept {
    return hashFields(url, data);
}

}  // namespace quoril::Models
