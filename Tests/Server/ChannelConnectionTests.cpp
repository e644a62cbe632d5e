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
        {R"([null,null,"phoenix","heartbeat",{}])", {}},
        {R"([null,null,"devices:dev2","remove_apns_device_token",{}])", {}},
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
        // The replaced join is named by its ref, as it sent no join_ref: a null would close the new channel.
        {R"(["3","3","devices:dev1","phx_join",{}])",
         {R"(["2","2","devices:dev1","phx_close",{}])", R"(["3","3","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([4,4,"devices:dev1","phx_join",{}])",
         {R"(["3","3","devices:dev1","phx_close",{}])", R"([4,4,"devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"(["5","5","devices:dev1","phx_join",{}])",
         {R"([4,4,"devices:dev1","phx_close",{}])", R"(["5","5","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
    });
}

// A leave or a push whose ref is null changes what it changes and gets no reply.
TEST(ChannelConnection, NullRefsGetNoReply) {
    play({
        {R"(["1",null,"devices:dev1","phx_join",{}])", {}},
        {R"(["1","2","devices:dev1","remove_apns_device_token",{}])",
         {R"(["1","2","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"(["1",null,"devices:dev1","phx_leave",{}])", {}},
        {R"(["1","3","devices:dev1","remove_apns_device_token",{}])",
         {R"([null,"3","devices:dev1","phx_reply",{"response":{"reason":"unmatched topic"},"status":"error"}])"}},
    });
}

// Numbers go back with the digits they came with, past what a double holds.
TEST(ChannelConnection, NumericRefsAreEchoedExactly) {
    play({
        {R"( [ null , 9007199254740993 , "phoenix" , "heartbeat" , {} ] )",
         {R"([null,9007199254740993,"phoenix","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([null,123456789012345678901234567890,"phoenix","heartbeat",{}])",
         {R"([null,123456789012345678901234567890,"phoenix","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([null,1.50e3,"phoenix","heartbeat",{}])", {R"([null,1.50e3,"phoenix","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([9007199254740993,"x\"]","devices:dev1","phx_join",{}])",
         {R"([9007199254740993,"x\"]","devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
        {R"([null,-7,"devices:dev1","remove_apns_device_token",{}])",
         {R"([9007199254740993,-7,"devices:dev1","phx_reply",{"response":{},"status":"ok"}])"}},
    });
}

// A frame that opens with a byte order mark is one the decoder takes: its refs are echoed, not the mark's bytes.
TEST(ChannelConnection, AByteOrderMarkBeforeTheFrameLeavesTheRefsAsSent) {
    play({
        {"\xEF\xBB\xBF[\"1\",\"w1\",\"rooms:2\",\"phx_join\",{}]",
         {R"(["1","w1","rooms:2","phx_reply",{"response":{"code":404,"reason":"unknown topic"},"status":"error"}])"}},
        {"\xEF\xBB\xBF [ null , 12 ,\"phoenix\",\"heartbeat\",{}]",
         {R"([null,12,"phoenix","phx_reply",{"response":{},"status":"ok"}])"}},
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
