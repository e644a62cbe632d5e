// The server's upload body parser: the body arrives in pieces of any size, under limits of any size. Only
// UploadFormatError; the frames read are exactly the bytes received (each frame written back gives the next
// bytes of the body, nothing read past a length), the same whatever the pieces; a frame over its limit is
// refused; the parser is at a boundary exactly when the body ends with a whole frame. A chunk payload is
// accepted exactly when its header holds and its length is the rest of it.
#include "FuzzSupport.hpp"
#include "Server/UploadFrameParser.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

using namespace quoril;
using namespace quoril::Server;

namespace {

void putUInt32(Data& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Data written(const UploadFrame& frame) {
    Data out{0x2A, 0x01, static_cast<std::uint8_t>(frame.isJSON ? 1 : 0), static_cast<std::uint8_t>(frame.topic.size()),
             static_cast<std::uint8_t>(frame.event.size())};
    putUInt32(out, static_cast<std::uint32_t>(frame.payload.size()));
    out.insert(out.end(), frame.topic.begin(), frame.topic.end());
    out.insert(out.end(), frame.event.begin(), frame.event.end());
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

struct Outcome {
    std::vector<Data> frames;  // each as written back
    bool failed = false;
    bool atBoundary = false;
};

Outcome parse(const UploadFrameParser::Limits& limits, const Data& body, const std::vector<std::size_t>& cuts) {
    Outcome outcome;
    UploadFrameParser parser(limits);
    std::span<const std::uint8_t> rest(body);
    auto onFrame = [&](UploadFrame& frame) {
        FUZZ_REQUIRE(frame.topic.size() <= 255 && frame.event.size() <= 255);
        FUZZ_REQUIRE(frame.payload.size() <= (frame.isJSON ? limits.maximumJSONPayload : limits.maximumChunkPayload));
        outcome.frames.push_back(written(frame));
    };
    try {
        for (std::size_t cut : cuts) {
            std::size_t size = std::min(cut, rest.size());
            parser.feed(rest.first(size), onFrame);
            rest = rest.subspan(size);
        }
        parser.feed(rest, onFrame);
    } catch (const UploadFormatError&) {
        outcome.failed = true;
        return outcome;
    }
    outcome.atBoundary = parser.atFrameBoundary();
    return outcome;
}

void checkChunk(std::span<const std::uint8_t> payload) {
    std::optional<UploadChunk> chunk = UploadChunk::parse(payload);
    bool wellFormed =
        payload.size() > 11 && payload[0] == 0x2A && payload[1] == 0x01 && payload[6] <= 1 &&
        (payload[7] | payload[8] << 8 | payload[9] << 16 | std::uint32_t{payload[10]} << 24) == payload.size() - 11;
    FUZZ_REQUIRE(chunk.has_value() == wellFormed);
    if (!chunk) return;
    FUZZ_REQUIRE(chunk->cipher.data() == payload.data() + 11 && chunk->cipher.size() == payload.size() - 11);
    FUZZ_REQUIRE(chunk->isFinal == (payload[6] == 1));
    FUZZ_REQUIRE(chunk->index == (payload[2] | payload[3] << 8 | payload[4] << 16 | std::uint32_t{payload[5]} << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    UploadFrameParser::Limits limits{provider.ConsumeIntegralInRange<std::size_t>(0, 4096),
                                     provider.ConsumeIntegralInRange<std::size_t>(0, 4096)};
    std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::size_t& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(0, 64);
    Data body = provider.ConsumeRemainingBytes<std::uint8_t>();

    Outcome whole = parse(limits, body, {});
    Outcome pieces = parse(limits, body, cuts);
    FUZZ_REQUIRE(whole.failed == pieces.failed);
    FUZZ_REQUIRE(whole.frames == pieces.frames);

    // The frames are the body's bytes from its start, in order.
    Data read;
    for (const Data& frame : whole.frames) read.insert(read.end(), frame.begin(), frame.end());
    FUZZ_REQUIRE(read.size() <= body.size() && std::equal(read.begin(), read.end(), body.begin()));
    if (!whole.failed) FUZZ_REQUIRE(whole.atBoundary == (read.size() == body.size()));
    FUZZ_REQUIRE(whole.atBoundary == pieces.atBoundary);

    for (const Data& frame : whole.frames) {
        std::size_t offset = 9u + frame[3] + frame[4];
        checkChunk(std::span<const std::uint8_t>(frame).subspan(offset));
    }
    checkChunk(body);
    return 0;
}
