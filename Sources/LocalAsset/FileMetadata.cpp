#include "LocalAsset/FileMetadata.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

// One box of an ISO media file: where its payload starts and ends in the file.
struct Box {
    std::string type;
    std::uint64_t payload;
    std::uint64_t end;
};

// The boxes directly inside [from, to), in order; reading stops at the first malformed header.
std::vector<Box> boxes(std::ifstream& file, std::uint64_t from, std::uint64_t to) {
    std::vector<Box> found;
    std::uint64_t at = from;
    while (at + 8 <= to) {
        Bytes header(16);
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(header.data()), 16);
        const auto read = static_cast<std::uint64_t>(std::max<std::streamsize>(file.gcount(), 0));
        if (read < 8) break;
        std::uint64_t size = bigEndian(header, 0, 4);
        std::uint64_t headerSize = 8;
        if (size == 1) {  // a 64-bit size follows the type
            if (read < 16) break;
            size = (static_cast<std::uint64_t>(bigEndian(header, 8, 4)) << 32) | bigEndian(header, 12, 4);
            headerSize = 16;
        } else if (size == 0) {  // up to the end
            size = to - at;
        }
        if (size < headerSize || size > to - at) break;
        found.push_back({std::string(header.begin() + 4, header.begin() + 8), at + headerSize, at + size});
        at += size;
    }
    return found;
}

// 16.16 fixed point, signed.
double fixed(const Bytes& bytes, std::size_t at) {
    return static_cast<std::int32_t>(bigEndian(bytes, at, 4)) / 65536.0;
}

// A track header's size turned by its matrix when both sides stay positive, else the size as stored; none
// for a track without a picture.
std::optional<Size> trackSize(const Bytes& header) {
    if (header.empty()) return std::nullopt;
    const bool isLong = header[0] == 1;  // version 1 has 64-bit times
    const std::size_t matrix = isLong ? 52 : 40;
    const std::size_t sides = matrix + 36;
    if (header.size() < sides + 8) return std::nullopt;
    const double width = fixed(header, sides), height = fixed(header, sides + 4);
    const double a = fixed(header, matrix), b = fixed(header, matrix + 4);
    const double c = fixed(header, matrix + 12), d = fixed(header, matrix + 16);
    const Size turned{width * a + height * c, width * b + height * d};
    if (turned.width > 0 && turned.height > 0) return turned;
    if (width > 0 && height > 0) return Size{width, height};
    return std::nullopt;
}

}  // namespace

std::optional<Size> videoSize(const FileURL& url) {
    std::ifstream file(url.path(), std::ios::binary);
    if (!file) return std::nullopt;
    file.seekg(0, std::ios::end);
    const auto length = static_cast<std::uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
    for (const auto& movie : boxes(file, 0, length)) {
        if (movie.type != "moov") continue;
        for (const auto& track : boxes(file, movie.payload, movie.end)) {
            if (track.type != "trak") continue;
            for (const auto& header : boxes(file, track.payload, track.end)) {
                if (header.type != "tkhd" || header.end - header.payload > 256) continue;
                Bytes bytes(header.end - header.payload);
                file.clear();
                file.seekg(static_cast<std::streamoff>(header.payload));
                file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                if (file.gcount() != static_cast<std::streamsize>(bytes.size())) continue;
                if (auto size = trackSize(bytes)) return size;
            }
        }
    }
    return std::nullopt;
}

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
    if (kind.isVideo()) {
        if (auto size = videoSize(url)) return LocalAssetFileMetadata::Video{VideoMetadata{*size}};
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
