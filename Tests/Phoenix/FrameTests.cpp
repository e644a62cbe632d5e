#include "Phoenix/Message.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Phoenix/Push.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quoril::Phoenix {
namespace {

using WebSocket::WebSocketMessage;

std::string refText(const std::optional<Ref>& ref) {
    return ref ? ref->description() : "-";
}

// What decoding the text gives: the frame's fields, or the error's case and texts.
std::string decoded(const WebSocketMessage& message) {
    try {
        const auto frame = Message::decode(message);
        return refText(frame.joinRef) + " " + refText(frame.ref) + " " + frame.topic + " " +
               frame.event.description() + " " + frame.payload.encode();
    } catch (const Message::DecodingError& error) {
        return error.caseName() + "(" + error.text() + (error.value().empty() ? "" : ", " + error.value()) + ")";
    } catch (const JSON::Error& error) {
        return "JSON " + error.caseName();
    } catch (const Error& error) {
        return error.caseName();
    }
}

TEST(Frame, DecodesTextsToFramesOrClearErrors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"([1,2,"phoenix","phx_reply",{"status":"ok","response":{"status":1}}])",
         R"(1 2 phoenix reply {"response":{"status":1},"status":"ok"})"},
        {R"(["1","+2","phoenix","activity",{}])", R"(1 2 phoenix custom("activity") {})"},
        {R"([null,null,"phoenix","activity",{}])", R"(- - phoenix custom("activity") {})"},
        {R"([-1,1.5,"phoenix","activity",{}])", R"(- - phoenix custom("activity") {})"},
        {R"(["-0"," 3","t","heartbeat",{}])", "0 - t heartbeat {}"},
        {R"(["18446744073709551615","18446744073709551616","t","x",{}])",
         R"(18446744073709551615 - t custom("x") {})"},
        {R"([1e300,true,"t","PHX_JOIN",{}])", R"(- - t custom("PHX_JOIN") {})"},
        {R"([1,2,"t","phx_error",{},"extra"])", "1 2 t error {}"},
        {R"([1,2,"t","x"])", "missingValue(expected 5 message elements)"},
        {R"([])", "missingValue(expected 5 message elements)"},
        {R"([1,2,3,"x",{}])", "missingValue(topic)"},
        {R"([1,2,"t",null,{}])", "missingValue(event)"},
        {R"([1,2,"t","x",[]])", "invalidTypeForValue(payload, Optional([]))"},
        {R"([1,2,"t","x",null])", "invalidTypeForValue(payload, Optional(null))"},
        {R"({"topic":"t"})", R"(invalidType({"topic":"t"}))"},
        {"5", "JSON dataCorrupted"},
        {"[1,2,", "JSON dataCorrupted"},
        {"\xFF", "couldNotDecodeMessage"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(decoded(WebSocketMessage::text(text)), expected) << text;
    }
    // A binary message holding the same bytes decodes alike.
    const std::string text = R"(["1","+2","phoenix","activity",{"a":[1]}])";
    EXPECT_EQ(Message::decode(WebSocketMessage::data(Data(text.begin(), text.end()))),
              Message::decode(WebSocketMessage::text(text)));
}

TEST(Frame, ReadsRepliesAndErrorPayloads) {
    const auto message = [](const std::string& text) { return Message::decode(WebSocketMessage::text(text)); };
    const auto ok = message(R"([1,2,"phoenix","phx_reply",{"status":"ok","response":{"status":1}}])");
    EXPECT_TRUE(ok.reply().isOk);
    EXPECT_EQ(ok.reply().response, JSON::dictionary({{"status", 1}}));
    EXPECT_FALSE(ok.errorPayload());

    const auto refused = message(R"([1,2,"t","phx_reply",{"status":"error","response":{"error":{"code":409}}}])");
    EXPECT_FALSE(refused.reply().isOk);
    EXPECT_EQ(refused.errorPayload(), JSON::dictionary({{"code", 409}}));
    EXPECT_EQ(message(R"([1,2,"t","phx_reply",{"status":"error","response":{}}])").errorPayload(), JSON::dictionary());
    EXPECT_EQ(message(R"([1,2,"t","phx_reply",{"status":"error"}])").errorPayload(), JSON::dictionary());
    EXPECT_FALSE(message(R"([1,2,"t","phx_reply",{"status":"ok"}])").reply().response.dictionaryValue()->size());

    for (const auto* text : {R"([1,2,"t","phx_reply",{}])", R"([1,2,"t","phx_reply",{"status":1}])",
                             R"([1,null,"t","phx_reply",{"status":"ok"}])", R"([1,2,"t","activity",{"status":"ok"}])"}) {
        const auto frame = message(text);
        try {
            (void)frame.reply();
            ADD_FAILURE() << text;
        } catch (const PhoenixError& error) {
            EXPECT_EQ(error.phoenixCase(), PhoenixError::Case::invalidReply) << text;
        }
    }
    EXPECT_FALSE(message(R"([1,2,"t","phx_reply",{}])").errorPayload());
    EXPECT_TRUE(message(R"([1,null,"t","phx_reply",{"status":"error"}])").errorPayload());
    EXPECT_TRUE(message(R"([1,2,"t","phx_error",{}])").isPhoenixError());
    EXPECT_EQ(message(R"([null,3,"accounts:x","phx_join",{}])").description(), "[accounts:x, join, nil, Optional(3)]");
}

TEST(Frame, EventsCompareByWireString) {
    EXPECT_EQ(Event("phx_error"), Event::error());
    EXPECT_EQ(Event::custom("phx_error"), Event::error());
    EXPECT_EQ(std::hash<Event>()(Event::custom("phx_error")), std::hash<Event>()(Event::error()));
    EXPECT_EQ(Event("phx_error").kind(), Event::Kind::error);
    EXPECT_EQ(Event(" phx_error").kind(), Event::Kind::custom);
    EXPECT_NE(Event("Heartbeat"), Event::heartbeat());
    EXPECT_EQ(Event("activity").description(), "custom(\"activity\")");
}

TEST(Frame, EncodesPushesAsCompactSortedArrays) {
    struct Case {
        Event event;
        JSON payload;
        std::optional<Ref> joinRef;
        Ref ref;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Event::heartbeat(), JSON::dictionary(), std::nullopt, 7, R"([null,7,"phoenix","heartbeat",{}])"},
        {Event::custom("x"), JSON::array({1}), 3, 4, R"([3,4,"phoenix","x",null])"},
        {Event::reply(), JSON::dictionary({{"status", "ok"}, {"response", "a/b"}}), 9007199254740991ULL, 1,
         R"([9007199254740991,1,"phoenix","phx_reply",{"response":"a\/b","status":"ok"}])"},
    };
    for (const auto& test : cases) {
        auto push = Push::make("phoenix", test.event, test.payload, Clock::Instant{});
        push->setRef(test.ref, test.joinRef);
        const auto message = Push::encode(*push);
        EXPECT_EQ(*message.textValue(), test.text);
        if (!test.payload.isObject()) continue;
        // What is written reads back as the same frame.
        const auto frame = Message::decode(message);
        EXPECT_EQ(frame.ref, test.ref);
        EXPECT_EQ(frame.joinRef, test.joinRef);
    }
    auto unstamped = Push::make("t", Event::join(), JSON::dictionary(), Clock::Instant{});
    EXPECT_EQ(unstamped->description(), "[t, join, nil, nil]");
    EXPECT_THROW(Push::encode(*unstamped), PhoenixError);
}

}  // namespace
}  // namespace quoril::Phoenix
