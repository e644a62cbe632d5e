#pragma once

#include "Models/Attachments/AttachmentTransfers.hpp"

#include <optional>
#include <string>
#include <variant>

namespace quoril {

// Width and height in points.
struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct ImageMetadata {
    Size size;
    std::optional<std::string> blurHash;
    friend bool operator==(const ImageMetadata&, const ImageMetadata&) = default;
    std::size_t hash() const noexcept;
};

struct VideoMetadata {
    Size size;
    friend bool operator==(const VideoMetadata&, const VideoMetadata&) = default;
    std::size_t hash() const noexcept;
};

// What is known of a stored file's picture when it becomes an asset.
class LocalAssetFileMetadata {
public:
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Image {
        ImageMetadata metadata;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Thumbnail {
        ImageMetadata metadata;
        Models::ThumbnailQuality quality;
        friend bool operator==(const Thumbnail&, const Thumbnail&) = default;
    };
    struct VideoPreview {
        VideoMetadata metadata;
        friend bool operator==(const VideoPreview&, const VideoPreview&) = default;
    };
    struct Video {
        VideoMetadata metadata;
        friend bool operator==(const Video&, const Video&) = default;
    };
    struct Icon {
        ImageMetadata metadata;
        friend bool operator==(const Icon&, const Icon&) = default;
    };
    // Case order is the hashing position.
    using Value = std::variant<None, Image, Thumbnail, VideoPreview, Video, Icon>;

    template <typename Case>
    requires std::constructible_from<Value, Case> LocalAssetFileMetadata(Case value)
        : value_(std::move(value)) {}  // NOLINT

    const Value& value() const noexcept { return value_; }
    // The picture's size; none for None.
    std::optional<Size> size() const;

    friend bool operator==(const LocalAssetFileMetadata&, const LocalAssetFileMetadata&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

}  // namespace quoril
