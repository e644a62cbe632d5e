#include "LocalAsset/FileMetadata.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace quoril {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Image headers sit at the start; a JPEG's frame header follows its metadata segments, which are small in
// practice.
constexpr std::size_t headerLimit = 1 << 20;

Bytes readHead(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes(headerLimit);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(file ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

std::uint32_t bigEndian(const Bytes& bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

std::uint32_t littleEndian(const Bytes& bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
    return value;
}

// The orientation entry (tag 0x0112) of the first image directory of an EXIF block; 1 when there is none.
std::uint32_t exifOrientation(const Bytes& bytes, std::size_t start, std::size_t end) {
    if (end - start < 14 || bytes[start] != 'E' || bytes[start + 1] != 'x' || bytes[start + 4] != 0) return 1;
    const std::size_t tiff = start + 6;
    const bool little = bytes[tiff] == 'I' && bytes[tiff + 1] == 'I';
    if (!little && !(bytes[tiff] == 'M' && bytes[tiff + 1] == 'M')) return 1;
    const auto read = [&](std::size_t at, std::size_t count) -> std::optional<std::uint32_t> {
        if (at + count > end) return std::nullopt;
        return little ? littleEndian(bytes, at, count) : bigEndian(bytes, at, count);
    };
    const auto directory = read(tiff + 4, 4);
    if (!directory) return 1;
    const std::size_t entries = tiff + *directory;
    const auto count = read(entries, 2);
    if (!count) return 1;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t entry = entries + 2 + 12 * i;
        const auto tag = read(entry, 2);
        if (!tag) return 1;
        if (*tag == 0x0112) return read(entry + 8, 2).value_or(1);
    }
    return 1;
}

std::optional<Size> jpegSize(const Bytes& bytes) {
    std::uint32_t orientation = 1;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
        const std::size_t body = at + 4;
        if (marker == 0xE1) orientation = exifOrientation(bytes, body, at + 2 + length);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7) return std::nullopt;
            const double height = bigEndian(bytes, body + 1, 2);
            const double width = bigEndian(bytes, body + 3, 2);
            return orientation >= 5 ? Size{height, width} : Size{width, height};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

bool startsWith(const Bytes& bytes, std::size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::equal(text.begin(), text.end(), bytes.begin() + at);
}

std::optional<Size> webpSize(const Bytes& bytes) {
    if (bytes.size() < 30) return std::nullopt;
    if (startsWith(bytes, 12, "VP8X")) {  // extended: the canvas, each side less one in 24 bits
        return Size{1.0 + littleEndian(bytes, 24, 3), 1.0 + littleEndian(bytes, 27, 3)};
    }
    if (startsWith(bytes, 12, "VP8 ") && bytes[23] == 0x9D && bytes[24] == 0x01 && bytes[25] == 0x2A) {  // lossy
        return Size{static_cast<double>(littleEndian(bytes, 26, 2) & 0x3FFF),
                    static_cast<double>(littleEndian(bytes, 28, 2) & 0x3FFF)};
    }
    if (startsWith(bytes, 12, "VP8L") && bytes[20] == 0x2F) {  // lossless: each side less one in 14 bits
        const auto bits = littleEndian(bytes, 21, 4);
        return Size{1.0 + (bits & 0x3FFF), 1.0 + ((bits >> 14) & 0x3FFF)};
    }
    return std::nullopt;
}

std::optional<Size> bmpSize(const Bytes& bytes) {
    if (bytes.size() < 26) return std::nullopt;
    if (littleEndian(bytes, 14, 4) == 12) {  // the old core header: 16-bit sides
        return Size{static_cast<double>(littleEndian(bytes, 18, 2)), static_cast<double>(littleEndian(bytes, 20, 2))};
    }
    // A negative height stores the rows top down.
    const auto width = static_cast<std::int32_t>(littleEndian(bytes, 18, 4));
    const auto height = static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
    return Size{static_cast<double>(width), std::abs(static_cast<double>(height))};
}

}  // namespace

std::optional<Size> imageSize(const FileURL& url) {
    const auto bytes = readHead(url.path());
    std::optional<Size> size;
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 24 && std::equal(std::begin(png), std::end(png), bytes.begin()) && bytes[12] == 'I' &&
        bytes[13] == 'H' && bytes[14] == 'D' && bytes[15] == 'R') {
        size = Size{static_cast<double>(bigEndian(bytes, 16, 4)), static_cast<double>(bigEndian(bytes, 20, 4))};
    } else if (bytes.size() >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8') {
        size = Size{static_cast<double>(littleEndian(bytes, 6, 2)), static_cast<double>(littleEndian(bytes, 8, 2))};
    } else if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        size = jpegSize(bytes);
    } else if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) {
        size = webpSize(bytes);
    } else if (startsWith(bytes, 0, "BM")) {
        size = bmpSize(bytes);
    }
    if (!size || size->width <= 0 || size->height <= 0) return std::nullopt;
    return size;
}

LocalAssetFileMetadata fileMetadata(const FileURL& url, const UTTypeExtensions::UTType& kind) {
    if (kind.conforms(UTTypeExtensions::UTType::image()) || kind == UTTypeExtensions::UTType::livePhoto()) {
        if (auto size = imageSize(url)) return LocalAssetFileMetadata::Image{ImageMetadata{*size, std::nullopt}};
    }
    return LocalAssetFileMetadata::None{};
}

std::optional<bool> isDirectory(const URL& url) {
    if (!url.isFileURL()) return std::nullopt;
    std::error_code error;
    const auto status = std::filesystem::status(url.path(), error);
    if (error) return false;
    return status.type() == std::filesystem::file_type::directory;
}

}  // namespace quoril
