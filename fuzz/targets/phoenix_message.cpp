// Phoenix frames as the socket receives them: the first byte says text or binary message, the rest is the
// frame. Only protocol errors (text that is not JSON, JSON that is not a frame, a text message that is not
// UTF-8); an accepted frame has the topic, event and payload of its elements, refs only where an element
// reads exactly as one, and the frame written back decodes equal. A reply's status reads or fails with the
// protocol's error.
#include "FuzzSupport.hpp"
#include "JSON/JSON.hpp"
#include "Phoenix/Message.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "WebSocket/WebSocketMessage.hpp"

using namespace quoril;
using namespace quoril::Phoenix;

namespace {

JSON refJSON(const std::optional<Ref>& ref) {
    return ref ? JSON(std::to_string(ref->rawValue)) : JSON();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool binary = data[0] & 1;
    const std::string_view frame = fuzz::text(data + 1, size - 1);
    WebSocket::WebSocketMessage received = binary ? WebSocket::WebSocketMessage::data(Data(frame.begin(), frame.end()))
                                                  : WebSocket::WebSocketMessage::text(std::string(frame));
    Message message;
    try {
        message = Message::decode(received);
    } catch (const JSON::Error&) {
        return 0;
    } catch (const Message::DecodingError&) {
        return 0;
    } catch (const PhoenixError&) {
        FUZZ_REQUIRE(!binary && !fuzz::isValidUTF8(frame));
        return 0;
    }
    const JSON elements = JSON::decode(frame);
    const JSON::Array& array = *elements.arrayValue();
    FUZZ_REQUIRE(array.size() >= 5);
    FUZZ_REQUIRE(*array[2].stringValue() == message.topic);
    FUZZ_REQUIRE(message.event.stringValue() == *array[3].stringValue());
    FUZZ_REQUIRE(message.payload == array[4]);
    FUZZ_REQUIRE(message.joinRef == Message::decodeRef(&array[0]));
    FUZZ_REQUIRE(message.ref == Message::decodeRef(&array[1]));

    // Written back with decimal refs, the frame reads as the same message.
    JSON written = JSON::array({refJSON(message.joinRef), refJSON(message.ref), JSON(message.topic),
                                JSON(std::string(message.event.stringValue())), message.payload});
    FUZZ_REQUIRE(Message::decode(WebSocket::WebSocketMessage::text(written.encode())) == message);

    try {
        Message::Reply reply = message.reply();
        FUZZ_REQUIRE(message.ref.has_value());
        FUZZ_REQUIRE(reply.isOk == (*message.payload.stringValue("status") == "ok"));
    } catch (const PhoenixError&) {
    }
    (void)message.errorPayload();
    (void)message.description();
    return 0;
}
