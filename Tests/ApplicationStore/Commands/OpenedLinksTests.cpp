#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/Just.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Testing::ManualExecutor;
using Testing::RecordedActions;

LocalEnvironment::SettingsStore siteSettings() {
    auto settings = LocalEnvironment::SettingsStore::fake();
    settings.quorilBaseURL = [] { return boost::urls::url("https://site.example"); };
    settings.quorilBaseURLs = [] { return std::vector<boost::urls::url>{boost::urls::url("https://site.example")}; };
    settings.quorilURLScheme = [] { return std::string("quoril"); };
    return settings;
}

URL url(std::string_view text) {
    return *URL::fromString(text);
}

struct Opened {
    std::mutex mutex;
    std::vector<std::string> urls;
};

Task<void> record(std::shared_ptr<Opened> opened, ApplicationClient::URL url) {
    std::lock_guard lock(opened->mutex);
    opened->urls.emplace_back(url.buffer());
    co_return;
}

// An application store whose commands run on an executor the test drives, whose system URL opener records
// what it is handed, and whose clock the test sets.
class OpenedLinks : public Testing::WorkflowFixture {
public:
    AppStore makeStore() {
        AppStore::Providers providers;
        providers.initialState = [] { return UIState(iOSAppState(Testing::day("2026-12-17"))); };
        providers.reducer = [] { return AppStore::Reducer([](UIState&, const UIAction&) {}); };
        providers.database = [database = database] { return database; };
        providers.executors = CommandExecutors{.pool = pool, .main = main};
        providers.now = [clock = clock] { return *clock; };
        providers.application = [opened = opened] {
            auto application = ApplicationClient::ApplicationClient::alwaysActive();
            application.openURL = [opened](ApplicationClient::URL url) { return record(opened, std::move(url)); };
            return application;
        };
        providers.authentication = [authentication = authentication] { return authentication; };
        providers.environment = [] {
            LocalEnvironment::LocalEnvironment environment;
            environment.settingsStore = siteSettings;
            return environment;
        };
        providers.importClient = [] { return ImportClient::ImportClient::noop(); };
        providers.reachability = [] { return ReachabilityClient{.isConnected = [] { return true; }, .isConnectedPublisher = AnyPublisher<bool, Never>(Just<bool>(true))}; };
        providers.socket = [socket = socket] { return socket; };
        return AppStore(std::move(providers));
    }

    std::vector<std::string> openedURLs() {
        std::lock_guard lock(opened->mutex);
        return opened->urls;
    }

    std::shared_ptr<ManualExecutor> pool = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<Date> clock = std::make_shared<Date>(std::chrono::seconds(1'800'000'000));
    std::shared_ptr<Opened> opened = std::make_shared<Opened>();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
};

// Where each URL the system hands over goes. Links of our scheme that are not the application's are
// dropped (the system would hand them straight back); so is every scheme but the web's.
TEST_F(OpenedLinks, HandleOpenURLDispatch) {
    struct Case {
        const char* name;
        std::optional<std::string> url;
        std::vector<std::string> opened;  // what went to the system
        const char* logged;               // a phrase of the line logged, if any
        bool startsTask;
    };
    const std::string timelineLink = "https://site.example/s/bGluaw?sc=CODE#a2V5LWJ5dGVz";
    const std::vector<Case> cases{
        {"no URL", std::nullopt, {}, nullptr, false},
        {"a web page", "https://example.com/page?q=1#top", {"https://example.com/page?q=1#top"}, nullptr, true},
        {"a web page in upper case", "HTTP://example.com/", {"HTTP://example.com/"}, nullptr, true},
        {"an unknown link of our scheme", "quoril:///newer/kind?sc=CODE#c2VjcmV0", {}, "dropped an unrecognised link", false},
        {"our scheme in upper case", "QUORIL:///newer/kind", {}, "dropped an unrecognised link", false},
        {"a file", "file:///etc/passwd", {}, "dropped an unrecognised link", false},
        {"another application's scheme", "ssh://host.example/", {}, "dropped an unrecognised link", false},
        {"a direct link to a space", "quoril:///a/space/c3BhY2U", {}, nullptr, false},
        {"a direct link to an item", "quoril:///a/items/aXRlbQ", {}, nullptr, true},
        {"a direct link to an item in a space", "https://site.example/a/space/c3BhY2U/items/aXRlbQ", {}, nullptr, true},
        {"a timeline link", timelineLink, {}, "signed out", true},
        {"a timeline link to an item", "quoril:///s/bGluaw/items/aXRlbQ#a2V5LWJ5dGVz", {}, "signed out", true},
    };
    const auto store = makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened->urls.clear();
        LogCapture captured;
        store.handleOpenURL(c.url ? std::optional<URL>(url(*c.url)) : std::nullopt);
        EXPECT_EQ(pool->runAll() > 0, c.startsTask);
        EXPECT_EQ(openedURLs(), c.opened);
        if (c.logged) {
            EXPECT_TRUE(captured.contains(c.logged));
        }
        for (const LogRecord& record : captured.records()) {
            EXPECT_EQ(record.message.find("CODE"), std::string::npos) << record.message;
            EXPECT_EQ(record.message.find("c2VjcmV0"), std::string::npos) << record.message;
            EXPECT_EQ(record.message.find("a2V5LWJ5dGVz"), std::string::npos) << record.message;
        }
    }
}

// A sign-in callback is taken only while a sign-in of its integration, started here, is pending: once,
// within ten minutes. A page that opens the link on its own changes nothing.
TEST_F(OpenedLinks, AnIntegrationCallbackNeedsASignInStartedHere) {
    const URL callback = url("quoril:///integrations/slack/signin?accessToken=tok&userId=u");
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> startedBefore;  // none: no sign-in was started
        int callbacks;
        int dropped;
    };
    const std::vector<Case> cases{
        {"no sign-in started", std::nullopt, 1, 1},
        {"started a minute ago", 60s, 1, 0},
        {"started a minute ago, called back twice", 60s, 2, 1},
        {"started just under ten minutes ago", 599s, 1, 0},
        {"started ten minutes ago", 600s, 1, 1},
        {"another integration started", std::nullopt, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = makeStore();
        if (c.startedBefore) {
            store.beginIntegrationSignIn(Models::IntegrationType::slack);
            *clock += *c.startedBefore;
        } else if (std::string_view(c.name) == "another integration started") {
            store.beginIntegrationSignIn(Models::IntegrationType::github);
        }
        LogCapture captured;
        for (int call = 0; call < c.callbacks; ++call) store.handleOpenURL(callback);
        int dropped = 0;
        for (const LogRecord& record : captured.records()) {
            if (record.message.find("dropped a sign-in callback") != std::string::npos) ++dropped;
            EXPECT_EQ(record.message.find("tok"), std::string::npos) << record.message;
        }
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_TRUE(openedURLs().empty());
    }
}

// A link that is nearly a share link is logged without its query and fragment, which carry the share code
// and the link's key.
TEST_F(OpenedLinks, AnInvalidJoinLinkIsLoggedWithoutItsKeyOrShareCode) {
    authentication.setCurrentDevice(Testing::deviceUser().device());
    for (const char* text : {"https://site.example/s/bGluaw/extra?sc=SHARECODE#S0VZLUJZVEVT",
                             "quoril:///a/space/c3BhY2U?sc=SHARECODE#S0VZLUJZVEVT"}) {
        SCOPED_TRACE(text);
        LogCapture captured;
        RecordedActions recorded;
        ReachabilityClient reachability{.isConnected = [] { return true; },
                                        .isConnectedPublisher = AnyPublisher<bool, Never>(Just<bool>(true))};
        MainLoop::runUntilComplete(Command::joinTimelineViaLink(url(text), authentication, database, siteSettings(),
                                                                reachability, socket, recorded.perform()));
        EXPECT_TRUE(recorded.actions().empty());
        bool invalid = false;
        for (const LogRecord& record : captured.records()) {
            invalid = invalid || record.message.find("invalid") != std::string::npos;
            EXPECT_EQ(record.message.find("SHARECODE"), std::string::npos) << record.message;
            EXPECT_EQ(record.message.find("S0VZLUJZVEVT"), std::string::npos) << record.message;
        }
        EXPECT_TRUE(invalid);
        EXPECT_TRUE(captured.contains(std::string(text).substr(0, std::string(text).find('?'))));
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
