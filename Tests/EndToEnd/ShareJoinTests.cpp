// Sharing a space through its link and joining it, end to end: the sharer's share command makes the link and
// its socket pushes it to quoril-server on loopback; the joiner's command opens the link's URL, joins the
// link's channel and is added to the space; the joiner's second device then reads the space and its keys from
// its own account log.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"
#include "ApplicationStore/Commands/PrepareItemsForSharing.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/JoinTimelineViaLinkWorkflow.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Models/Accounts/Account.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "EndToEnd/LoopbackClients.hpp"
#include "FileSystem/FileSystem.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/ItemEvents.hpp"
#include "Server/SQLiteItemStorage.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Server/TimelineLinks.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

const std::string secret = "sharing-secret";

Models::CurrentDevice newDevice(std::string name) {
    return Models::CurrentDevice{Identifier::random(16),
                                 std::move(name),
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

Models::CurrentAccount newAccount(std::string name, std::optional<std::string> shareCode) {
    const Date created(std::chrono::microseconds(1'700'000'000'000'000));
    return Models::CurrentAccount{.id = Identifier::random(16),
                                  .activityOffset = 0,
                                  .name = std::move(name),
                                  .salt = std::nullopt,
                                  .shareCode = std::move(shareCode),
                                  .sealingKeyPair = Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                  .signingKeyPair = Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                  .metadata = Models::AccountMetadata::empty(),
                                  .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
                                  .devices = {},
                                  .emails = {},
                                  .generation = 1,
                                  .createdAt = created,
                                  .updatedAt = created,
                                  .timelineID = std::nullopt,
                                  .compareBase = std::nullopt};
}

LocalEnvironment::SettingsStore siteSettings() {
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    settings.quorilBaseURL = [] { return boost::urls::url("https://quoril.example"); };
    settings.quorilBaseURLs = [] { return std::vector<boost::urls::url>{boost::urls::url("https://quoril.example")}; };
    settings.quorilURLScheme = [] { return std::string("quoril"); };
    return settings;
}

ReachabilityClient reachable() {
    return ReachabilityClient{.isConnected = [] { return true; }, .isConnectedPublisher = AnyPublisher<bool, Never>(Just<bool>(true))};
}

// The application actions a command performed, in order, from any thread.
class RecordedActions {
public:
    Command::Perform perform() {
        return [state = state_](UIAction action) {
            std::lock_guard lock(state->mutex);
            if (auto* app = std::get_if<iOSAppAction>(&action)) state->actions.push_back(std::move(*app));
        };
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(state_->mutex);
        std::vector<std::string> names;
        for (const auto& action : state_->actions) names.emplace_back(iOSAppAction::name(action.kind()));
        return names;
    }
    template <typename Case>
    Case first() const {
        std::lock_guard lock(state_->mutex);
        for (const auto& action : state_->actions)
            if (action.is<Case>()) return action.get<Case>();
        throw std::logic_error("no such action");
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<iOSAppAction> actions;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One user's installation: its database, signed-in user, realtime client and folder.
struct Installation {
    Models::CurrentUser user;
    std::shared_ptr<Database::Database> database;
    Authentication::Authentication authentication;
    std::shared_ptr<PhoenixClient::PhoenixClient> socket;
    std::filesystem::path folder;
};

Task<void> untilDone(TaskHandle<void> handle) {
    co_await handle.value();
}

// The share link opened on the joiner's installation, as the opened-link handler starts it.
Task<void> open(URL url, Installation joiner, LocalEnvironment::SettingsStore settings, Command::Perform perform) {
    auto joining = Command::joinTimelineViaLink(std::move(url), joiner.authentication, joiner.database,
                                                std::move(settings), reachable(), joiner.socket, std::move(perform));
    co_await std::move(joining);
}

// Waits (really) up to ten seconds for the condition.
bool waitFor(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class ShareAndJoin : public ::testing::Test {
protected:
    ShareAndJoin() {
        logs.setSpaceEvents(&events);
        logs.setTimelineLinks(&links);
        server.start();
    }

    ~ShareAndJoin() override {
        for (auto& client : clients) MainLoop::runUntilComplete(client->signOut());
        server.stop();
    }

    // Registered and verified on the server, attached to the account when one is given (as its sign-in does).
    void registerOnServer(const Models::CurrentUser& user) {
        const Models::CurrentDevice& device = user.device();
        std::string id = device.id.base64URLEncodedString();
        serverStorage.saveRegistration(Server::DeviceRecord{id, device.name, "teal.1", std::nullopt,
                                                            device.sealingKeyPair.publicKey,
                                                            device.signingKeyPair.publicKey, false, false, 1},
                                       Server::ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
        serverStorage.completeChallenge("challenge" + id);
        if (!user.account()) return;
        const auto& account = *user.account();
        serverStorage.inTransaction([&] {
            ASSERT_TRUE(serverSpaces.savePublicAccount(
                Models::Account{.id = account.id,
                                .generation = 1,
                                .name = account.name,
                                .metadata = Models::AccountMetadata::empty(),
                                .sealingPublicKey = account.sealingKeyPair.publicKey,
                                .signingPublicKey = account.signingKeyPair.publicKey,
                                .createdAt = account.createdAt}
                    .remote()
                    .json()));
            serverLogs.attachDevice(account.id.base64URLEncodedString(), id);
        });
    }

    std::shared_ptr<PhoenixClient::PhoenixClient> connect(const Models::CurrentDevice& device,
                                                          std::shared_ptr<Clock> clock = Clock::continuous()) {
        auto client = PhoenixClient::PhoenixClient::production(std::move(clock));
        LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
        std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket";
        settings.websocketURL = [url] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return secret; };
        MainLoop::runUntilComplete(signInAndConnect(client, device, settings));
        clients.push_back(client);
        return client;
    }

    Installation install(const std::string& name, Models::CurrentUser user,
                         std::shared_ptr<Clock> clock = Clock::continuous()) {
        registerOnServer(user);
        auto path = folder.path() / name;
        std::filesystem::create_directories(path);
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentAccount(user.account());
        authentication.setCurrentDevice(user.device());
        auto database = Database::ApplicationDatabase::open(path, store);
        auto socket = connect(user.device(), std::move(clock));
        return Installation{std::move(user), std::move(database), std::move(authentication), std::move(socket), path};
    }

    static JSON request(const std::shared_ptr<PhoenixClient::PhoenixClient>& client, const std::string& topic,
                        const std::string& event, JSON payload) {
        Phoenix::Channel channel = MainLoop::runUntilComplete(client->channel(topic, JSON::dictionary()));
        MainLoop::runUntilComplete(channel.join());
        return MainLoop::runUntilComplete(channel.request(event, std::move(payload)));
    }

    static JSON::Array pull(const std::shared_ptr<PhoenixClient::PhoenixClient>& client, const std::string& topic) {
        JSON page = request(client, topic, "get_activities", JSON::dictionary({{"after_offset", JSON(0)}, {"limit", JSON(100)}}));
        return *page.arrayValue("activities");
    }

    static std::vector<std::string> types(const JSON::Array& log) {
        std::vector<std::string> found;
        for (const JSON& entry : log) found.push_back(*entry.stringValue("type"));
        return found;
    }

    // What the outgoing sender does, one row at a time in queue order; the queue is then empty.
    static std::vector<std::string> pushQueued(const Installation& installation) {
        std::vector<std::string> events;
        for (const Models::OutgoingActivity& activity : Database::OutgoingActivityTable::getAll(*installation.database)) {
            auto timeline = activity.timelineID();
            std::string topic = timeline ? "timelines:" + timeline->base64URLEncodedString()
                                         : "devices:" + installation.user.device().id.base64URLEncodedString();
            request(installation.socket, topic, std::string(activity.event()), activity.json());
            events.emplace_back(activity.event());
        }
        installation.database->write("DELETE FROM outgoing_activities;");
        return events;
    }

    // A note of the sharer's in the space, called `name`. When `pushed`, its creation and its place in the
    // space are queued for the server (its text stays on the device: nothing here uploads).
    static Identifier note(const Installation& sharer, const Identifier& spaceID, const std::string& name,
                           bool pushed) {
        const Date created(std::chrono::microseconds(1'700'000'000'000'000));
        const Identifier itemID =
            Testing::storeItem(*sharer.database, sharer.user, pushed ? std::optional(spaceID) : std::nullopt);
        Database::AttachmentTable::insert(
            Models::Attachment{.id = Identifier::random(16),
                               .itemID = itemID,
                               .createdByDeviceID = sharer.user.device().id,
                               .createdByAccountID = std::nullopt,
                               .lastUpdatedByDeviceID = std::nullopt,
                               .lastUpdatedByAccountID = std::nullopt,
                               .parentID = std::nullopt,
                               .generation = 1,
                               .key = Encryption::Symmetric::makeKey(),
                               .metadata = Models::AttachmentMetadata(
                                   2, Models::AttachmentMetadata::AttachmentType::Case::note, std::nullopt,
                                   std::nullopt, std::nullopt),
                               .encryptedMetadata = Models::AttachmentEncryptedMetadata::note(name, "About " + name),
                               .createdAt = created,
                               .updatedAt = created,
                               .localViewedAt = std::nullopt,
                               .file = std::nullopt,
                               .compareBase = std::nullopt,
                               .links = {}},
            *sharer.database);
        return itemID;
    }

    // A's space with two notes of one name, made and pushed; then A shares the notes: the share command
    // makes the space's link, which is pushed too.
    struct Shared {
        Identifier spaceID;
        Identifier timelineID;
        Models::TimelineLink link;
        std::vector<ItemToShare> items;
    };
    Shared share(const Installation& sharer, bool pushNotes = false) {
        Identifier spaceID = Identifier::random(16);
        CreateSpaceWorkflow::createLocally(spaceID, "Trip", Models::Space::Theme::blue(), sharer.user, *sharer.database);
        const std::vector<Identifier> notes{note(sharer, spaceID, "Plan", pushNotes), note(sharer, spaceID, "Plan", pushNotes)};
        EXPECT_EQ(pushQueued(sharer).front(), "create_timeline");

        RecordedActions shared;
        MainLoop::runUntilComplete(untilDone(Command::prepareItemsForSharing(
            notes, spaceID, std::nullopt, sharer.authentication, sharer.database,
            FileSystem(sharer.folder / "container"), settings, shared.perform())));
        EXPECT_EQ(shared.names(), std::vector<std::string>{"didCreateItemsToShare"});
        EXPECT_EQ(pushQueued(sharer), std::vector<std::string>{"create_timeline_link"});
        const Identifier timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, *sharer.database);
        auto link = Database::TimelineLinkTable::getForTimelineID(timelineID, *sharer.database);
        EXPECT_TRUE(link);
        return {spaceID, timelineID, *link, shared.first<iOSAppAction::DidCreateItemsToShare>().items};
    }

    // The share link of the space itself, as the space's share panel gives it.
    URL shareURL(const Shared& shared, const std::optional<std::string>& shareCode) {
        return AppURL(AppURL::TimelineLink{shared.link.id, shared.link.symmetricKey, shareCode}).url(settings);
    }

    void join(const Installation& joiner, const URL& url, RecordedActions& recorded) {
        MainLoop::runUntilComplete(Command::joinTimelineViaLink(url, joiner.authentication, joiner.database, settings,
                                                                reachable(), joiner.socket, recorded.perform()));
    }

    quoril::testing::TemporaryDirectory folder;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    LocalEnvironment::SettingsStore settings = siteSettings();
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::SQLiteSpaceStorage serverSpaces{serverStorage};
    Server::SQLiteItemStorage serverItems{serverStorage};
    std::function<Date()> now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
    Server::ItemEvents itemEvents{serverLogs, serverItems, now};
    Server::ActivityLogs logs{serverStorage, serverLogs, now, &itemEvents};
    Server::SpaceEvents events{serverStorage, serverLogs, serverSpaces, now};
    Server::TimelineLinks links{serverStorage, serverLogs, serverSpaces, events, now};
    Server::DeviceRegistry registry{serverStorage, {secret, 300, 600, {}}};
    Server::HTTPServer server{{}, registry, &logs};
    std::vector<std::shared_ptr<PhoenixClient::PhoenixClient>> clients;
};

// A (account X) shares two notes of one name from a space; B (account Y) opens the second one's share URL:
// B holds the space joined and, once its sync has pulled the space's log, is shown that note; A's timeline
// log holds B's account, and B's second device opens the space's keys from its account log. Neither the
// link's key nor the share code reaches any log line on the way.
TEST_F(ShareAndJoin, TheJoinerHoldsTheSpaceAndItsSecondDeviceOpensTheKeys) {
    LogCapture captured;
    Models::CurrentAccount x = newAccount("Ada", "ADA-CODE-7");
    Models::CurrentAccount y = newAccount("Grace", std::nullopt);
    Installation a = install("a", Models::CurrentUser::account(x, newDevice("A")));
    Models::CurrentDevice b2 = newDevice("B2");
    Installation b = install("b", Models::CurrentUser::account(y, newDevice("B1")));
    registerOnServer(Models::CurrentUser::account(y, b2));

    Shared shared = share(a, true);
    ASSERT_TRUE(serverSpaces.timelineLink(shared.link.id.base64URLEncodedString()));
    // Each address goes through the space's link to its item, with the link's key in its fragment and the
    // sharer's code in "sc"; the two notes of one name are two files.
    const std::string key = base64URLEncodedString(shared.link.symmetricKey);
    ASSERT_EQ(shared.items.size(), 2u);
    for (const ItemToShare& item : shared.items) {
        ASSERT_TRUE(item.timelineLinkURL());
        const std::string itemID = item.id().base64URLEncodedString();
        EXPECT_EQ(item.timelineLinkURL()->absoluteString(), "https://quoril.example/s/" +
                                                                shared.link.id.base64URLEncodedString() + "/items/" +
                                                                itemID + "?sc=ADA-CODE-7#" + key);
        EXPECT_EQ(item.directLinkURL().absoluteString(),
                  "https://quoril.example/a/space/" + shared.spaceID.base64URLEncodedString() + "/items/" + itemID);
        ASSERT_TRUE(item.attachmentURL());
        EXPECT_EQ(item.attachmentURL()->lastPathComponent(), "Plan.txt");
    }
    EXPECT_NE(shared.items[0].attachmentURL(), shared.items[1].attachmentURL());

    // B's sync pulls the space's log once the join has marked it joined, as the running application's does;
    // the note shown waits for it.
    auto processor = Testing::loopbackProcessor(b.authentication, b.database, b.folder / "container", now);
    RecordedActions recorded;
    const ItemToShare& opened = shared.items[1];
    TaskHandle<void> joining = startTask(open, *opened.timelineLinkURL(), b, settings, recorded.perform());
    ASSERT_TRUE(waitFor([&] {
        auto joined = Database::TimelineTable::getForID(shared.timelineID, *b.database);
        return joined && joined->isJoined;
    }));
    // Joined from the start of the space's log: the offset is written with the join (a log never written
    // also reads 0).
    auto offsets = b.database->read("SELECT offset FROM sync_offsets WHERE type = 'timeline';");
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets.front().at("offset").int64Value(), std::optional<std::int64_t>(0));
    Testing::catchUp(processor, b.socket, b.user, shared.timelineID);
    MainLoop::runUntilComplete(untilDone(joining));

    auto timeline = Database::TimelineTable::getForID(shared.timelineID, *b.database);
    ASSERT_TRUE(timeline);
    EXPECT_TRUE(timeline->isJoined);
    auto link = Database::TimelineLinkTable::getForID(shared.link.id, *b.database);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isJoined);
    EXPECT_FALSE(link->isLocalOnly);
    EXPECT_EQ(recorded.names(), (std::vector<std::string>{"showItemFullScreen"}));
    EXPECT_EQ(recorded.first<iOSAppAction::ShowItemFullScreen>().itemID, opened.id());

    // A's timeline log: the notes, the space's link, then B's account.
    JSON::Array timelineLog = pull(a.socket, "timelines:" + shared.timelineID.base64URLEncodedString());
    const auto logged = types(timelineLog);
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(logged.end() - 2, logged.end()),
              (std::vector<std::string>{"create_timeline_link_activity", "add_account_activity"}));
    EXPECT_EQ(*timelineLog.back().find("account")->stringValue("id"), y.id.base64URLEncodedString());

    // B's second device stores the space from its account's log, with the key A made for it.
    auto b2Socket = connect(b2);
    std::filesystem::create_directories(folder.path() / "b2");
    auto b2Database = Database::ApplicationDatabase::open(folder.path() / "b2", store);
    int created = 0;
    for (const JSON& entry : pull(b2Socket, "accounts:" + y.id.base64URLEncodedString())) {
        if (*entry.stringValue("type") != "create_timeline_activity") continue;
        ++created;
        std::vector<Models::RemoteEncryptedPrivateKey> privateKeys;
        for (const JSON& sealed : *entry.arrayValue("encrypted_private_keys")) {
            privateKeys.push_back(Models::RemoteEncryptedPrivateKey::parse(sealed));
        }
        auto storing = CreateSpaceWorkflow::storeRemoteSpace(
            y.sealingKeyPair, Models::RemoteTimeline::fromWire(*entry.find("timeline")), privateKeys, false, *b2Database);
        b2Database->inTransaction([&](SQLite::DatabaseProtocol& transaction) { storing(transaction); });
    }
    EXPECT_EQ(created, 1);
    auto sharerKeys = Database::SpaceKeyPairTable::getAllForSpaceID(shared.spaceID, *a.database);
    auto secondDeviceKeys = Database::SpaceKeyPairTable::getAllForSpaceID(shared.spaceID, *b2Database);
    ASSERT_EQ(secondDeviceKeys.size(), 1u);
    EXPECT_EQ(secondDeviceKeys.front().privateKey, sharerKeys.front().privateKey);

    for (const LogRecord& record : captured.records()) {
        EXPECT_EQ(record.message.find(key), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("ADA-CODE-7"), std::string::npos) << record.message;
    }
}

// The code of a refusal from the server, or none for any other failure.
std::optional<std::int64_t> refusalCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Phoenix::PhoenixError& refusal) {
        const JSON* code = refusal.response().find("code");
        return code ? code->integerValue() : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// The ways a join meets the server: what B's database holds after it, what was shown, and what the
// server's timeline log gained.
TEST_F(ShareAndJoin, JoinVariants) {
    struct Case {
        const char* name;
        bool withShareCode;
        bool deviceOnly;
        bool alreadyMember;  // B's other device joined through the link before
        bool deletedFirst;   // A deleted the space before B opened the link
        bool joined;
        std::vector<std::string> actions;
        std::vector<std::string> timelineLog;
    };
    const std::vector<Case> cases{
        {"no share code", false, false, false, false, true, {"selectSpace"},
         {"create_timeline_link_activity", "add_account_activity"}},
        {"device-only joiner", true, true, false, false, true, {"selectSpace"},
         {"create_timeline_link_activity", "add_device_activity"}},
        {"already a member", true, false, true, false, true, {"selectSpace"},
         {"create_timeline_link_activity", "add_account_activity"}},
        {"link deleted first", true, false, false, true, false, {"showError"}, {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture captured;
        std::string suffix = std::to_string(++round);
        Models::CurrentAccount x = newAccount("Ada", "ADA-" + suffix);
        Installation a = install("a" + suffix, Models::CurrentUser::account(x, newDevice("A")));
        Models::CurrentAccount y = newAccount("Grace", std::nullopt);
        Models::CurrentUser joiner = c.deviceOnly ? Models::CurrentUser::device(newDevice("B"))
                                                  : Models::CurrentUser::account(y, newDevice("B"));
        Installation b = install("b" + suffix, joiner);
        Shared shared = share(a);
        URL url = shareURL(shared, c.withShareCode ? x.shareCode : std::nullopt);
        if (c.alreadyMember) {
            Installation other = install("other" + suffix, Models::CurrentUser::account(y, newDevice("B0")));
            RecordedActions first;
            join(other, url, first);
            ASSERT_EQ(first.names(), (std::vector<std::string>{"selectSpace"}));
        }
        if (c.deletedFirst) {
            request(a.socket, "timelines:" + shared.timelineID.base64URLEncodedString(), "delete_timeline", JSON::dictionary());
        }

        RecordedActions recorded;
        join(b, url, recorded);
        EXPECT_EQ(recorded.names(), c.actions);
        auto timeline = Database::TimelineTable::getForID(shared.timelineID, *b.database);
        EXPECT_EQ(timeline && timeline->isJoined, c.joined);
        auto link = Database::TimelineLinkTable::getForID(shared.link.id, *b.database);
        EXPECT_EQ(link && link->isJoined, c.joined);
        if (c.deletedFirst) {
            EXPECT_FALSE(link);
            std::exception_ptr shown = recorded.first<iOSAppAction::ShowError>().error;
            try {
                std::rethrow_exception(shown);
            } catch (const Error& error) {
                EXPECT_EQ(error.code(), 10003);
            }
            continue;
        }
        EXPECT_EQ(types(pull(a.socket, "timelines:" + shared.timelineID.base64URLEncodedString())), c.timelineLog);
        EXPECT_EQ(captured.contains("duplicate"), c.alreadyMember);
        if (c.alreadyMember) {
            EXPECT_TRUE(captured.contains("add_this_account"));
        }
    }
}

// The server binds a link's challenge to the link and the device, not to the socket: an answer to the
// challenge of a join made before a reconnect still adds the member; a wrong answer is refused with 400,
// a code on which the client keeps its link.
TEST_F(ShareAndJoin, AChallengeOutlivesAReconnectAndABadSignatureIs400) {
    Installation a = install("a", Models::CurrentUser::account(newAccount("Ada", std::nullopt), newDevice("A")));
    Models::CurrentAccount y = newAccount("Grace", std::nullopt);
    Installation b = install("b", Models::CurrentUser::account(y, newDevice("B")));
    Shared shared = share(a);
    const std::string topic = "timeline_links:" + shared.link.id.base64URLEncodedString();

    Phoenix::Channel channel = MainLoop::runUntilComplete(b.socket->channel(topic, JSON::dictionary()));
    JSON reply = MainLoop::runUntilComplete(channel.join());
    JoinAnswer answer = MainLoop::runUntilComplete(JoinTimelineViaLinkWorkflow::run(
        Models::RemoteTimelineLink::fromWire(reply), shared.link.symmetricKey, b.user, b.database));
    JSON::Array keys;
    for (const auto& sealed : answer.second) keys.push_back(sealed.json());

    // The socket drops between the join and the add; the channel rejoins and is issued a new challenge.
    MainLoop::runUntilComplete(b.socket->disconnect());
    MainLoop::runUntilComplete(b.socket->connect());
    MainLoop::runUntilComplete(b.socket->isConnected(10));
    Phoenix::Channel again = MainLoop::runUntilComplete(b.socket->channel(topic, JSON::dictionary()));
    JSON rejoined = MainLoop::runUntilComplete(again.join());
    EXPECT_NE(*rejoined.find("challenge")->stringValue("encrypted_data"),
              *reply.find("challenge")->stringValue("encrypted_data"));

    Data wrong = answer.first;
    wrong[0] ^= 1;
    for (const Data& signature : {wrong, answer.first}) {
        std::exception_ptr failure;
        try {
            MainLoop::runUntilComplete(again.request(
                "add_this_account", JSON::dictionary({{"signature", JSON(base64URLEncodedString(signature))},
                                                      {"encrypted_private_keys", JSON::array(keys)}})));
        } catch (...) {
            failure = std::current_exception();
        }
        if (signature == wrong) {
            EXPECT_EQ(refusalCode(failure), std::optional<std::int64_t>(400));
        } else {
            EXPECT_FALSE(failure) << errorDescription(failure);
        }
    }
    JSON::Array timelineLog = pull(a.socket, "timelines:" + shared.timelineID.base64URLEncodedString());
    EXPECT_EQ(types(timelineLog), (std::vector<std::string>{"create_timeline_link_activity", "add_account_activity"}));
    // A second add is a duplicate, and adds nothing.
    std::exception_ptr duplicate;
    try {
        MainLoop::runUntilComplete(again.request("add_this_account",
                                                 JSON::dictionary({{"signature", JSON(base64URLEncodedString(answer.first))},
                                                                   {"encrypted_private_keys", JSON::array(keys)}})));
    } catch (...) {
        duplicate = std::current_exception();
    }
    EXPECT_EQ(refusalCode(duplicate), std::optional<std::int64_t>(1000));
}

}  // namespace
}  // namespace quoril::ApplicationStore
