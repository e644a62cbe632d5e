#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

// The link opened as the opened-link handler starts it; the flag tells that the command has ended.
Task<void> openLink(URL url, Authentication::Authentication authentication,
                    std::shared_ptr<Database::Database> database, LocalEnvironment::SettingsStore settings,
                    std::shared_ptr<PhoenixClient::PhoenixClient> socket, Command::Perform perform,
                    std::shared_ptr<std::atomic<bool>> done) {
    ReachabilityClient reachability{.isConnected = [] { return true; },
                                    .isConnectedPublisher = AnyPublisher<bool, Never>(Just<bool>(true))};
    auto joining = Command::joinTimelineViaLink(std::move(url), std::move(authentication), std::move(database),
                                                std::move(settings), std::move(reachability), std::move(socket),
                                                std::move(perform));
    co_await std::move(joining);
    done->store(true);
}

// Joins a channel of another topic and drops it: its join is answered only after everything sent before it.
Task<void> roundTrip(std::shared_ptr<PhoenixClient::PhoenixClient> socket, std::string topic,
                     std::shared_ptr<std::atomic<bool>> done) {
    auto obtaining = socket->channel(topic, JSON::dictionary());
    auto channel = co_await std::move(obtaining);
    auto joining = channel.join();
    const JSON joined = co_await std::move(joining);
    (void)joined;
    auto removing = socket->remove(topic);
    co_await std::move(removing);
    done->store(true);
}

// A link channel that the server refuses: the command leaves it and drops it from the socket, so the refused
// join is never sent again on its own (a rejoin would follow after a second on the socket's clock), and a
// later attempt through a link with a share code joins with that code, not with the first attempt's payload.
class RefusedLinkChannel : public Testing::WorkflowFixture {
public:
    RefusedLinkChannel() {
        settings.quorilBaseURL = [] { return boost::urls::url("https://site.example"); };
        settings.quorilBaseURLs = [] {
            return std::vector<boost::urls::url>{boost::urls::url("https://site.example")};
        };
        settings.quorilURLScheme = [] { return std::string("quoril"); };
        settings.websocketURL = [url = peer.url()] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return std::string("secret"); };
        authentication.setCurrentDevice(me);
        MainLoop::runUntilComplete(signInAndConnect(socket, me, settings));
    }
    ~RefusedLinkChannel() override { MainLoop::runUntilComplete(socket->signOut()); }

    // Runs the main thread's work until the flag is set, letting the socket's clock reach only the waits
    // that are due at once (the channel's first join); the rejoin delays and heartbeats stay ahead.
    bool until(const std::shared_ptr<std::atomic<bool>>& done) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!done->load()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            MainLoop::drain();
            const auto next = clock->nextDeadline();
            if (next && *next - clock->now() < 1ms) clock->advanceTo(*next);
            std::this_thread::yield();
        }
        return true;
    }

    bool open(const std::optional<std::string>& shareCode, Testing::RecordedActions& recorded) {
        const URL url = AppURL(AppURL::TimelineLink{linkID, Data(32, 7), shareCode}).url(settings);
        auto done = std::make_shared<std::atomic<bool>>(false);
        startDetachedTask(openLink, url, authentication, database, settings, socket, recorded.perform(), done);
        return until(done);
    }

    // The payloads of the link channel's joins the peer has received, in order.
    std::vector<std::string> joins() const {
        std::vector<std::string> found;
        for (const std::string& text : peer.frames()) {
            const JSON frame = JSON::decode(text);
            const auto* elements = frame.arrayValue();
            if (!elements || elements->size() != 5) continue;
            if ((*elements)[2].stringValue() == nullptr || *(*elements)[2].stringValue() != topic()) continue;
            if ((*elements)[3].stringValue() == nullptr || *(*elements)[3].stringValue() != "phx_join") continue;
            found.push_back((*elements)[4].encode());
        }
        return found;
    }

    // A rejoin's first delays pass (the heartbeat, at 30 s, stays ahead), and what the socket sent meanwhile
    // has reached the peer.
    bool letTimeRun() {
        clock->advance(5s);
        auto done = std::make_shared<std::atomic<bool>>(false);
        startDetachedTask(roundTrip, socket, "devices:" + me.id.base64URLEncodedString(), done);
        return until(done);
    }

    std::string topic() const { return "timeline_links:" + linkID.base64URLEncodedString(); }

    quoril::testing::WebSocketPeer peer;
    Models::CurrentDevice me = Testing::device("ZGV2aWNl");
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production(clock);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    Identifier linkID = Identifier::random(16);
};

TEST_F(RefusedLinkChannel, ARefusedJoinIsSentOnceAndTheNextAttemptSendsItsOwnPayload) {
    peer.setReply(topic(), "phx_join", "error", R"({"code": 410})");
    struct Attempt {
        const char* name;
        std::optional<std::string> shareCode;
        std::vector<std::string> joins;  // all the link channel's joins so far
    };
    const std::vector<Attempt> attempts{
        {"without a share code", std::nullopt, {"{}"}},
        {"then with one", "CODE-2", {"{}", R"({"share_code":"CODE-2"})"}},
        {"then without again", std::nullopt, {"{}", R"({"share_code":"CODE-2"})", "{}"}},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        Testing::RecordedActions recorded;
        ASSERT_TRUE(open(attempt.shareCode, recorded));
        // The refusal is the space's deletion, told once.
        EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
        ASSERT_TRUE(letTimeRun());
        EXPECT_EQ(joins(), attempt.joins);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
