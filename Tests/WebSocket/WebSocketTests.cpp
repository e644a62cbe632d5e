#include "WebSocket/WebSocketMessage.hpp"

#include <gtest/gtest.h>

namespace quoril::WebSocket {
namespace {

TEST(WebSocketMessage, DescribesAndReadsTextAndData) {
    const std::string text(150, 'a');
    const auto data = WebSocketMessage::data(Data(text.begin(), text.end()));
    EXPECT_EQ(data.description(), std::string(100, 'a'));
    EXPECT_EQ(data.stringValue(), text);
    EXPECT_EQ(WebSocketMessage::text("hi").stringValue(), "hi");
    const auto invalid = WebSocketMessage::data(Data{'a', 0xFF, 'b'});
    EXPECT_EQ(invalid.description(), "a\xEF\xBF\xBD" "b");
    EXPECT_FALSE(invalid.stringValue());
    EXPECT_NE(WebSocketMessage::text("a"), WebSocketMessage::data(Data{'a'}));
    EXPECT_NE(std::hash<WebSocketMessage>()(WebSocketMessage::text("a")),
              std::hash<WebSocketMessage>()(WebSocketMessage::data(Data{'a'})));
}

}  // namespace
}  // namespace quoril::WebSocket
