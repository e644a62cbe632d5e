#include "Server/UploadFrameParser.hpp"

#include <algorithm>

namespace quoril::Server {

namespace {

std::uint32_t readUInt32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::optional<UploadChunk> UploadChunk::parse(std::span<const std::uint8_t> payload) {
    if (payload.size() < 11 || payload[0] != 0x2A || payload[1] != 0x01 || payload[6] > 1) return std::nullopt;
    const auto length = readUInt32(payload.data() + 7);
    if (length == 0 || length != payload.size() - 11) return std::nullopt;
    return UploadChunk{readUInt32(payload.data() + 2), payload[6] == 1, payload.subspan(11)};
}

void UploadFrameParser::feed(std::span<const std::uint8_t> bytes, const std::function<void(UploadFrame&)>& onFrame) {
    feedUntil(bytes, [&onFrame](UploadFrame& frame) {
        onFrame(frame);
        return true;
    });
}

std::size_t UploadFrameParser::feedUntil(std::span<const std::uint8_t> bytes,
                                         const std::function<bool(UploadFrame&)>& onFrame) {
    const auto total = bytes.size();
    for (;;) {
        if (!payloadLength_) {
            // The fixed header first, then as many bytes as it says the topic and event take.
            std::size_t wanted = header_.size() >= 9 ? 9u + header_[3] + header_[4] : 9u;
            auto take = std::min(bytes.size(), wanted - header_.size());
            header_.insert(header_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            if (header_.size() < 9) return total;
            if (header_[0] != 0x2A || header_[1] != 0x01 || header_[2] > 1)
                throw UploadFormatError("not an upload frame");
            const bool isJSON = header_[2] == 1;
            const auto length = readUInt32(header_.data() + 5);
            if (length > (isJSON ? limits_.maximumJSONPayload : limits_.maximumChunkPayload)) {
                throw UploadFormatError("frame too large");
            }
            wanted = 9u + header_[3] + header_[4];
            if (header_.size() < wanted) {
                take = std::min(bytes.size(), wanted - header_.size());
                header_.insert(header_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
                bytes = bytes.subspan(take);
                if (header_.size() < wanted) return total;
            }
            frame_ = UploadFrame{};
            frame_.isJSON = isJSON;
            frame_.topic.assign(header_.begin() + 9, header_.begin() + 9 + header_[3]);
            frame_.event.assign(header_.begin() + 9 + header_[3], header_.end());
            payloadLength_ = length;
            frame_.payload.reserve(length);
        }
        const auto take = std::min(bytes.size(), *payloadLength_ - frame_.payload.size());
        frame_.payload.insert(frame_.payload.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (frame_.payload.size() < *payloadLength_) return total;
        header_.clear();
        payloadLength_.reset();
        if (!onFrame(frame_)) return total - bytes.size();
    }
}

}  // namespace quoril::Server
