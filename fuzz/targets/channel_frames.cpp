// The server's side of the realtime socket: one connection of a device receiving the frames of the input, which
// are separated by NUL bytes (a byte no JSON text holds). A frame that breaks the protocol closes the connection
// and is answered by nothing; any other is answered by at most a close of an earlier join and one reply. Every
// frame sent is a five-element array that decodes, on the frame's topic, whose ref is the one received, written
// with its very digits; nothing is sent for a null ref; a connection holds at most its device's own topic, and
// what it sends stays within a small multiple of what it received.
#include "FuzzSupport.hpp"
#include "JSON/JSON.hpp"
#include "Server/ChannelConnection.hpp"

using namespace quoril;

namespace {

constexpr std::string_view deviceID = "AAECAwQFBgcICQoLDA0ODw";

// The frame's elements when it keeps the protocol, else nothing.
std::optional<JSON::Array> wellFormed(std::string_view text) {
    JSON message;
    try {
        message = JSON::decode(text);
    } catch (const JSON::Error&) {
        return std::nullopt;
    }
    const JSON::Array* elements = message.arrayValue();
    if (!elements || elements->size() != 5) return std::nullopt;
    auto isRef = [](const JSON& value) { return value.isNull() || value.stringValue() || value.doubleValue(); };
    if (!isRef((*elements)[0]) || !isRef((*elements)[1])) return std::nullopt;
    if (!(*elements)[2].stringValue() || !(*elements)[3].stringValue() || !(*elements)[4].isObject())
        return std::nullopt;
    return *elements;
}

// largest: the longest frame received so far on the connection, whose refs a later close may repeat.
void receive(Server::ChannelConnection& connection, std::string_view text, std::size_t& largest) {
    largest = std::max(largest, text.size());
    const auto received = wellFormed(text);
    const auto output = connection.receive(text);
    FUZZ_REQUIRE(output.close == !received.has_value());
    FUZZ_REQUIRE(connection.joinedTopicCount() <= 1);
    if (output.close) {
        FUZZ_REQUIRE(output.frames.empty() && !output.closeReason.empty());
        return;
    }
    FUZZ_REQUIRE(output.frames.size() <= 2);
    const JSON& ref = (*received)[1];
    const std::string& topic = *(*received)[2].stringValue();
    std::size_t sent = 0;
    int replies = 0;
    for (const auto& frame : output.frames) {
        sent += frame.size();
        JSON decoded;
        try {
            decoded = JSON::decode(frame);
        } catch (const JSON::Error&) {
            FUZZ_REQUIRE(!"a frame sent does not decode");
        }
        const JSON::Array* elements = decoded.arrayValue();
        FUZZ_REQUIRE(elements && elements->size() == 5);
        FUZZ_REQUIRE((*elements)[2] == topic);
        FUZZ_REQUIRE((*elements)[4].isObject());
        if ((*elements)[3] == "phx_reply") {
            ++replies;
            FUZZ_REQUIRE((*elements)[1] == ref);
            FUZZ_REQUIRE((*elements)[4].stringValue("status"));
        } else {
            FUZZ_REQUIRE((*elements)[3] == "phx_close");
            FUZZ_REQUIRE(*(*received)[3].stringValue() == "phx_join");
        }
    }
    FUZZ_REQUIRE(replies <= 1);
    if (ref.isNull()) FUZZ_REQUIRE(replies == 0);
    // A reply repeats the refs and the topic it was given; a close, an earlier join's ref and the topic.
    FUZZ_REQUIRE(sent <= 3 * text.size() + 3 * largest + 512);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server::ChannelConnection connection{std::string(deviceID)};
    std::string_view input = fuzz::text(data, size);
    std::size_t largest = 0;
    while (true) {
        const auto end = input.find('\0');
        receive(connection, input.substr(0, end), largest);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
