#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/PlatformCommands.hpp"
#include "Database/Tables/UsageData.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include <any>
#include <map>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

// Links that other members write reach the browser only when they are web addresses.
TEST(OpenURLInDefaultBrowser, OnlyWebAddressesReachTheSystem) {
    struct Row {
        const char* url;
        bool opens;
    };
    for (const auto& row : {Row{"https://example.com/a?b#c", true}, Row{"http://example.com", true},
                            Row{"HTTPS://EXAMPLE.COM", true}, Row{"HtTp://example.com/x", true},
                            Row{"file:///etc/passwd", false}, Row{"smb://server/share", false},
                            Row{"sftp://host/file", false}, Row{"ssh://host", false}, Row{"quoril:///a/space/x", false},
                            Row{"javascript:alert(1)", false}, Row{"mailto:a@example.com", false},
                            Row{"https-evil://example.com", false}, Row{"//example.com/no-scheme", false},
                            Row{"relative/path", false}}) {
        SCOPED_TRACE(row.url);
        const auto url = boost::urls::parse_uri_reference(row.url);
        ASSERT_TRUE(url);
        std::vector<std::string> opened;
        auto application = ApplicationClient::ApplicationClient::alwaysActive();
        application.openURL = [&opened](ApplicationClient::URL url) -> Task<void> {
            opened.push_back(std::string(url.buffer()));
            co_return;
        };
        LogCapture logs;
        MainLoop::runUntilComplete(Command::openURLInDefaultBrowser(ApplicationClient::URL(*url), application));
        EXPECT_EQ(opened, row.opens ? std::vector<std::string>{row.url} : std::vector<std::string>{});
        if (!row.opens) {
            EXPECT_TRUE(logs.contains("not a web address"));
        }
    }
}

class RatingPrompt : public Testing::WorkflowFixture {
public:
    void setCounts(std::int64_t sheetShares, std::int64_t directShares, std::int64_t spaces, std::int64_t items,
                   std::int64_t launches) {
        Database::UsageData::decrementRatingPromptMetrics(Database::UsageData::getRatingPromptMetrics(*database),
                                                          *database);
        for (std::int64_t n = 0; n < sheetShares; ++n)
            Database::UsageData::incrementShareSpaceViaShareSheetCount(*database);
        for (std::int64_t n = 0; n < directShares; ++n)
            Database::UsageData::incrementShareSpaceDirectlyWithFriendCount(*database);
        for (std::int64_t n = 0; n < spaces; ++n) Database::UsageData::incrementCreateSpaceCount(*database);
        for (std::int64_t n = 0; n < items; ++n) Database::UsageData::incrementCreateItemCount(*database);
        for (std::int64_t n = 0; n < launches; ++n) Database::UsageData::incrementLaunchAppCount(*database);
    }

    const Date now = Date(std::chrono::seconds(1'800'000'000));
};

TEST_F(RatingPrompt, TheCountersAndTheLastRequestDecide) {
    struct Row {
        const char* name;
        std::int64_t sheet, direct, spaces, items, launches;
        std::optional<std::chrono::seconds> requestedAgo;
        bool shown;
    };
    for (const auto& row : {
             Row{"nothing used", 0, 0, 0, 0, 0, std::nullopt, false},
             Row{"three launches", 0, 0, 0, 0, 3, std::nullopt, true},
             Row{"two launches", 0, 0, 0, 0, 2, std::nullopt, false},
             Row{"four items", 0, 0, 0, 4, 0, std::nullopt, false},
             Row{"five items", 0, 0, 0, 5, 0, std::nullopt, true},
             Row{"two spaces", 0, 0, 2, 0, 0, std::nullopt, false},
             Row{"three spaces", 0, 0, 3, 0, 0, std::nullopt, true},
             Row{"one share sheet", 1, 0, 0, 0, 0, std::nullopt, true},
             Row{"one direct share", 0, 1, 0, 0, 0, std::nullopt, true},
             Row{"asked 119 days ago", 9, 9, 9, 9, 9, std::chrono::hours(24 * 119), false},
             Row{"asked 120 days ago, busy", 9, 9, 9, 9, 9, std::chrono::hours(24 * 120), true},
             Row{"asked 120 days ago, idle", 0, 0, 0, 0, 0, std::chrono::hours(24 * 120), false},
         }) {
        SCOPED_TRACE(row.name);
        setCounts(row.sheet, row.direct, row.spaces, row.items, row.launches);
        database->write("UPDATE usage_data SET data = json_remove(data, '$.showed_rating_request_at');");
        if (row.requestedAgo) Database::UsageData::updateShowedRatingRequestAt(now - *row.requestedAgo, *database);
        Testing::RecordedActions actions;
        MainLoop::runUntilComplete(Command::showRatingPromptIfNeeded(database, actions.perform(), now));
        EXPECT_EQ(actions.names(),
                  row.shown ? std::vector<std::string>{"showRatePromptModal"} : std::vector<std::string>{});
    }
}

TEST_F(RatingPrompt, AReviewRequestIsRecordedAfterTheSheet) {
    bool asked = false;
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    application.requestAppReview = [&asked]() -> Task<void> {
        asked = true;
        co_return;
    };
    MainLoop::runUntilComplete(Command::requestAppReview(application, database, now));
    EXPECT_TRUE(asked);
    EXPECT_EQ(Database::UsageData::getRatingPromptMetrics(*database).showedRatingPromptAt, now);
}

class BrainstormShortcut : public Testing::WorkflowFixture {
public:
    struct Posted {
        std::string name;
        std::map<std::string, std::any> userInfo;
    };
    ApplicationClient::ApplicationClient application() {
        auto client = ApplicationClient::ApplicationClient::alwaysActive();
        client.postNotification = [posted = posted](std::string name, const void*, std::any userInfo) {
            posted->push_back({std::move(name), std::any_cast<std::map<std::string, std::any>>(userInfo)});
        };
        return client;
    }
    void expectPosted(std::uint32_t keyCode, std::uint32_t modifiers, bool isEnabled) {
        ASSERT_EQ(posted->size(), 1u);
        const auto& only = posted->front();
        EXPECT_EQ(only.name, "Ostrel.UpdateGlobalNewBrainstormShortcut");
        EXPECT_EQ(std::any_cast<std::uint32_t>(only.userInfo.at("keyCode")), keyCode);
        EXPECT_EQ(std::any_cast<std::uint32_t>(only.userInfo.at("modifiers")), modifiers);
        EXPECT_EQ(std::any_cast<bool>(only.userInfo.at("isEnabled")), isEnabled);
        posted->clear();
    }

    std::shared_ptr<std::vector<Posted>> posted = std::make_shared<std::vector<Posted>>();
};

TEST_F(BrainstormShortcut, IsStoredAndHandedToTheBridge) {
    auto state = RunningState::production(database);
    state.updateMac([](std::optional<MacAppState>& mac) { mac = MacAppState(); });
    Testing::finish(Command::updateGlobalNewBrainstormShortcut(40, 0x100000, application(), state));
    expectPosted(40, 0x100000, true);
    EXPECT_EQ(state.mac()->brainstormHotKey, (BrainstormHotKey{40, 0x100000, true}));

    // Clearing sends the codes it was given, disabled, and forgets the stored shortcut.
    Testing::finish(Command::clearGlobalNewBrainstormShortcut(12, 34, application(), state));
    expectPosted(12, 34, false);
    EXPECT_FALSE(state.mac()->brainstormHotKey);
}

TEST_F(BrainstormShortcut, WithoutAMacStateTheBridgeIsStillTold) {
    // A running state that holds no Mac part, as in a process that never stored one.
    auto stored = std::make_shared<std::optional<MacAppState>>();
    auto state = RunningState::noop();
    state.mac = [stored] { return *stored; };
    state.updateMac = [stored](const RunningState::Mutation<MacAppState>& mutation) { mutation(*stored); };
    Testing::finish(Command::updateGlobalNewBrainstormShortcut(40, 2048, application(), state));
    expectPosted(40, 2048, true);
    EXPECT_FALSE(state.mac());
}

}  // namespace
}  // namespace quoril::ApplicationStore
