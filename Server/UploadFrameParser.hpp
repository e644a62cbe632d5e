#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace quoril::Server {

// A body that is not a sequence of upload frames, or a frame larger than allowed.
struct UploadFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One frame of an upload body: 0x2A 0x01 kind T E P(u32 LE) topic event payload.
struct UploadFrame {
    bool isJSON = false;
    std::string topic;
    std::string event;
    Data payload;
};

// The payload of an "upload_chunk" frame: 0x2A 0x01 index(u32) final(u8) D(u32) ciphertext.
struct UploadChunk {
    std::uint32_t index = 0;
    bool isFinal = false;
    std::span<const std::uint8_t> cipher;

    // Absent for anything else.
    static std::optional<UploadChunk> parse(std::span<const std::uint8_t> payload);
};

// Reads an upload body as it arrives, holding at most one frame: the limits are checked on the frame's header,
// before its payload is kept.
class UploadFrameParser {
public:
    struct Limits {
        std::size_t maximumJSONPayload = 1 << 20;
        std::size_t maximumChunkPayload = (64u << 20) + 17 + 11;
    };

    explicit UploadFrameParser(Limits limits) : limits_(limits) {}

    // Calls onFrame for each whole frame in order; throws UploadFormatError at the first byte that breaks the
    // format. Errors thrown by onFrame pass through.
    void feed(std::span<const std::uint8_t> bytes, const std::function<void(UploadFrame&)>& onFrame);
    // As feed, but stops after a frame for which onFrame returns false; returns how many bytes it used, so that
    // the caller can feed the rest once it is ready for more.
    std::size_t feedUntil(std::span<const std::uint8_t> bytes, const std::function<bool(UploadFrame&)>& onFrame);
    // True when the bytes so far end with a whole frame.
    bool atFrameBoundary() const { return header_.empty() && !payloadLength_; }

private:
    Limits limits_;
    Data header_;  // the 9 fixed bytes, then topic and event, as they arrive
    std::optional<std::size_t> payloadLength_;
    UploadFrame frame_;
};

}  // namespace quoril::Server
