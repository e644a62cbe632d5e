#include "Server/ChannelConnection.hpp"

#include <gtest/gtest.h>

namespace quoril::Server {
namespace {

// One conversation: each received frame with the frames the server must answer, in order.
struct Exchange {
    const char* received;
    std::vector<std::string> answered;
    bool closes = false;
};

void play(const std::vector<Exchange>& exchanges) {
    ChannelConnection connection("dev1");
    for (const auto& exchange : exchanges) {
        auto output = connection.receive(exchange.received);
        EXPECT_EQ(output.frames, exchange.answered) << exchange.received;
        EXPECT_EQ(output.close, exchange.closes) << exchange.received;
    }
}

TEST(ChannelConnection, JoinPushLeaveWithRefsEchoedAsSent) {
    play({
        {R"([null,"1","phoenix","heartbeat",{}])", {R"([null,"1","phoenix","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([null,7,"phoenix","heartbeat",{}])", {R"([null,7,"phoenix","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"(["2","2","devices:dev1","phx_join",{}])", {R"(["2","2","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"(["2","3","devices:dev1","remove_apns_device_token",{}])",
         {R"(["2","3","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"(["2","4","devices:dev1","no_such_event",{}])",
         {R"(["2","4","devices:dev1","phx_reply",{"response":{"code":404,"reason":"unknown event"},"status":"error"}])"}},
        {R"(["2",null,"devices:dev1","remove_apns_device_token",{}])", {}},
        {R"(["2","5","devices:dev1","phx_leave",{}])", {R"(["2","5","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([null,"6","devices:dev1","remove_apns_device_token",{}])",
         {R"([null,"6","devices:dev1","phx_reply",{"response":{"reason":"unmatched topic"},"status":"error"}])"}},
    });
}

TEST(ChannelConnection, JoinRefusalsAndReplacement) {
    play({
        {R"([null,"1","devices:dev2","phx_join",{}])",
         {R"([null,"1","devices:dev2","phx_reply",{"response":{"code":403,"reason":"forbidden"},"status":"error"}])"}},
        {R"([1,1,"timelines:x","phx_join",{}])",
         {R"([1,1,"timelines:x","phx_reply",{"response":{"code":404,"reason":"unknown topic"},"status":"error"}])"}},
        {R"([null,"2","devices:dev1","phx_join",{}])", {R"([null,"2","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"(["3","3","devices:dev1","phx_join",{}])",
         {R"([null,null,"devices:dev1","phx_close",{}])", R"(["3","3","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
    });
}

TEST(ChannelConnection, MalformedFramesClose) {
    for (const char* text : {"", "{", "{}", "[]", R"([null,"1","phoenix","heartbeat"])", R"([null,"1","phoenix","heartbeat",{},1])",
                             R"([null,"1",3,"heartbeat",{}])", R"([null,"1","phoenix",null,{}])", R"([null,"1","phoenix","heartbeat",[]])",
                             R"([{},"1","phoenix","heartbeat",{}])", R"([null,true,"phoenix","heartbeat",{}])"}) {
        ChannelConnection connection("dev1");
        auto output = connection.receive(text);
        EXPECT_TRUE(output.close) << text;
        EXPECT_TRUE(output.frames.empty()) << text;
        EXPECT_FALSE(output.closeReason.empty()) << text;
    }
}

}  // namespace
}  // namespace quoril::Server
