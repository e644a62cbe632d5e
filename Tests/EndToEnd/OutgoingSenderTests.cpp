// The outgoing sender against quoril-server on loopback for the replies it gives, and against a scripted
// Phoenix peer for the ones it does not serve: what each reply leaves of the queued row and of the local
// records, and what is sent next.
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Sync/LiveSyncClient.hpp"
#include "ApplicationStore/Sync/OutgoingActivitySender.hpp"
#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Models::OutgoingAccountActivity;
using Models::OutgoingDeviceActivity;
using Models::OutgoingTimelineActivity;
using SyncClientLive::OutgoingSender;

const std::string secret = "loopback-secret";

// What the sender told the rest of the application.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<Identifier> deletedSpaces;
    std::vector<std::pair<std::string, bool>> syncing;

    template <typename T>
    std::vector<T> copy(const std::vector<T>& values) {
        std::lock_guard lock(mutex);
        return values;
    }
};

Models::CurrentDevice makeDevice(Identifier id, Models::KeyPair signingKeyPair) {
    auto sealing = Encryption::PublicBox::makeKeyPair();
    return Models::CurrentDevice{std::move(id),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(sealing.publicKey, sealing.privateKey),
                                 std::move(signingKeyPair),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

std::string text(const JSON& json, std::string_view key) {
    const auto* found = json.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

JSON member(const JSON& json, std::string_view key) {
    const auto* found = json.find(key);
    return found ? *found : JSON();
}

// The database, the realtime client and the sender's clock of one installation.
class SenderFixture : public ::testing::Test {
protected:
    std::int64_t count(const std::string& table) {
        auto rows = database->read("SELECT COUNT(*) AS n FROM " + table + ";");
        return rows.front().at("n").int64Value().value_or(-1);
    }

    std::vector<Models::OutgoingActivity> queued() { return Database::OutgoingActivityTable::getAll(*database); }

    // A space made as the user makes one, with its creation no longer queued.
    Models::Space space(const Models::CurrentUser& user, std::string name) {
        auto made = CreateSpaceWorkflow::createLocally(Identifier::random(16), name, Models::Space::Theme::blue(), user,
                                                       *database);
        database->write("DELETE FROM outgoing_activities;");
        return made;
    }

    Models::Item item() {
        const Date created(std::chrono::microseconds(1'700'000'000'000'000));
        Models::Item made{.id = Identifier::random(16),
                          .createdByDeviceID = Identifier::random(16),
                          .createdByAccountID = std::nullopt,
                          .generation = 0,
                          .key = Encryption::Symmetric::makeKey(),
                          .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                          .localCreatedAt = created,
                          .createdAt = std::nullopt,
                          .updatedAt = std::nullopt,
                          .compareBase = std::nullopt,
                          .uiVersion = 1};
        Database::ItemTable::insert(made, *database);
        return made;
    }

    // Runs the task to its end, moving the sender's clock on while it waits.
    // The other clocks move by `otherStep` each time: a millisecond lets the socket's own short timers run,
    // while its time-outs stay seconds of real time away, so that a reply that comes late on a busy machine
    // is not taken for a missing one.
    template <typename T>
    T runAdvancing(std::function<Task<T>()> body, std::vector<std::shared_ptr<VirtualClock>> clocks = {},
                   Clock::Duration otherStep = 1ms) {
        auto outcome = std::make_shared<std::optional<Result<T>>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto handle = startTask([body, outcome, done]() -> Task<void> {
            auto result = co_await quoril::detail::resultOf(body());
            outcome->emplace(std::move(result));
            done->store(true);
        });
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!done->load() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(1ms);
            clock->advance(250ms);
            for (const auto& each : clocks) each->advance(otherStep);
        }
        EXPECT_TRUE(done->load()) << "the send did not end";
        if (!done->load()) {
            if (onHang) onHang();
            handle.cancel();
            std::abort();
        }
        return (*outcome)->get();
    }

    bool send(const Models::OutgoingActivity& activity, std::vector<std::shared_ptr<VirtualClock>> clocks = {},
              Clock::Duration otherStep = 1ms) {
        auto sender = this->sender;
        return runAdvancing<bool>([sender, activity] { return SyncClientLive::sendOutgoingActivity(sender, activity); },
                                  std::move(clocks), otherStep);
    }

    Models::OutgoingActivity enqueue(Models::OutgoingActivity activity) {
        Database::OutgoingActivityTable::insert(activity, *database);
        return activity;
    }

    std::optional<Models::OutgoingActivity> row(const Models::OutgoingActivity& activity) {
        for (auto& queuedActivity : queued())
            if (queuedActivity.id() == activity.id()) return queuedActivity;
        return std::nullopt;
    }

    OutgoingSender makeSender() {
        auto seen = this->seen;
        return OutgoingSender{client,
                              authentication,
                              database,
                              0.5,
                              [seen](const std::string& key, bool isSyncing) {
                                  std::lock_guard lock(seen->mutex);
                                  seen->syncing.emplace_back(key, isSyncing);
                              },
                              [seen](const Error& error) {
                                  std::lock_guard lock(seen->mutex);
                                  std::string texts;
                                  for (const auto& [key, value] : error.userInfo()) texts += value + "|";
                                  seen->errors.push_back(std::to_string(error.code()) + " " + texts);
                              },
                              [seen](const Identifier& id) {
                                  std::lock_guard lock(seen->mutex);
                                  seen->deletedSpaces.push_back(id);
                              },
                              clock};
    }

    quoril::testing::TemporaryDirectory directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(directory.path(), store);
    // Shows what the peer received when a send does not end.
    std::function<void()> onHang;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    std::shared_ptr<PhoenixClient::PhoenixClient> client = PhoenixClient::PhoenixClient::production();
    OutgoingSender sender;
};

// ---------------------------------------------------------------------------------------------------------
// Against our server.

class SenderWithServer : public SenderFixture {
protected:
    SenderWithServer() {
        serverStorage.saveRegistration(Server::DeviceRecord{deviceID, "Desk", "teal.1", std::nullopt, Data(32, 1),
                                                            keys.publicKey, false, false, 1},
                                       Server::ChallengeRecord{"challenge", deviceID, Data(32, 3), 100}, 1, 0);
        serverStorage.completeChallenge("challenge");
        server.start();
        LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
        std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket";
        settings.websocketURL = [url] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return secret; };
        MainLoop::runUntilComplete(signInAndConnect(client, user.device(), settings));
        sender = makeSender();
    }

    ~SenderWithServer() override {
        MainLoop::runUntilComplete(client->signOut());
        server.stop();
    }

    Models::CurrentUser registeredUser() {
        return Models::CurrentUser::device(makeDevice(Identifier::fromBase64URLEncoded(deviceID), keys));
    }

    quoril::testing::TemporaryDirectory serverFolder;
    Server::SQLiteServerStorage serverStorage{(serverFolder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::ActivityLogs logs{serverStorage, serverLogs, [] { return Date(std::chrono::seconds(1'700'000'000)); }};
    Server::DeviceRegistry registry{serverStorage, {secret, 300, 600, {}}};
    Server::HTTPServer server{{}, registry, &logs};
    Models::KeyPair keys{Encryption::PublicSignature::makeKeyPair()};
    std::string deviceID = base64URLEncodedString(Data(16, 7));
    Models::CurrentUser user = registeredUser();
};

// One space made here goes through the replies our server gives, in the order a user would meet them.
TEST_F(SenderWithServer, EachReplyDecidesTheRowAndTheLocalRecords) {
    const auto made = space(user, "Elsewhere");
    // space() clears the queue; the creation is queued again as the workflow queued it.
    const auto spaceID = Identifier::random(16);
    const auto created = CreateSpaceWorkflow::createLocally(spaceID, "Trip", Models::Space::Theme::blue(), user,
                                                            *database);
    const auto creation = queued().front();
    ASSERT_EQ(creation.event(), "create_timeline");
    const auto timeline = Database::TimelineTable::getForSpaceID(created.id, *database);
    ASSERT_TRUE(timeline && timeline->isLocalOnly);
    const auto timelineID = timeline->id;
    const auto updateSpace = [&](Identifier id, std::int64_t generation, Identifier onTimeline) {
        return Models::OutgoingActivity(OutgoingTimelineActivity(
            onTimeline, OutgoingTimelineActivity::Type{OutgoingTimelineActivity::UpdateSpace{
                            .id = id, .generation = generation, .name = "Renamed", .theme = Models::Space::Theme::blue(), .metadata = std::nullopt, .encryptedMetadata = std::nullopt}}));
    };
    const auto unknownTimeline = Identifier::random(16);

    struct Case {
        std::string label;
        std::function<Models::OutgoingActivity()> queue;
        bool handled;
        // The row's attempt count afterwards, or -1 when it is gone.
        std::int64_t attempts;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"accepted creation: the timeline is no longer local-only", [&] { return creation; }, true, -1,
         [&] { EXPECT_FALSE(Database::TimelineTable::getForSpaceID(created.id, *database)->isLocalOnly); }},
        {"the same creation again: duplicate, counted as done", [&] { return enqueue(creation); }, true, -1, nullptr},
        {"update at the server's generation: accepted", [&] { return enqueue(updateSpace(created.id, 1, timelineID)); },
         true, -1, nullptr},
        {"stale update: the timeline is pulled, the wait for a newer space times out, the row goes",
         [&] { return enqueue(updateSpace(created.id, 1, timelineID)); }, true, -1,
         [&] {
             // The accepted update's entry came with the pull, and the log's offset is stored.
             EXPECT_EQ(Database::Sync::offsetForTimelineWithID(timelineID, *database), 1);
             EXPECT_EQ(count("activities"), 1);
         }},
        {"another space's update on this timeline: forbidden, dropped", [&] { return enqueue(updateSpace(made.id, 1, timelineID)); },
         true, -1, nullptr},
        {"update on a timeline the server does not know: one attempt counted, not handled",
         [&] { return enqueue(updateSpace(created.id, 1, unknownTimeline)); }, false, 1, nullptr},
        {"leaving a timeline the server does not know: dropped",
         [&] {
             return enqueue(Models::OutgoingActivity(OutgoingTimelineActivity(
                 unknownTimeline, OutgoingTimelineActivity::Type{OutgoingTimelineActivity::LeaveTimeline{}})));
         },
         true, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto activity = c.queue();
        EXPECT_EQ(send(activity), c.handled);
        const auto left = row(activity);
        if (c.attempts < 0) {
            EXPECT_FALSE(left);
        } else {
            ASSERT_TRUE(left);
            EXPECT_EQ(left->attemptCount(), c.attempts);
            EXPECT_FALSE(left->isFailed());
            database->write("DELETE FROM outgoing_activities;");
        }
        if (c.check) c.check();
    }
    EXPECT_TRUE(seen->copy(seen->deletedSpaces).empty());
}

// The assembled client's sender, running, against our server: spaces made here reach the server in the
// order they were made, and the server's logs hold them.
TEST_F(SenderWithServer, TheRunningSenderCreatesQueuedSpacesOnTheServerInOrder) {
    std::vector<Models::Space> made;
    for (const char* name : {"One", "Two", "Three"}) {
        made.push_back(CreateSpaceWorkflow::createLocally(Identifier::random(16), name, Models::Space::Theme::blue(),
                                                          user, *database));
    }
    ASSERT_EQ(queued().size(), 3u);
    const auto syncClient = SyncClientLive::make(SyncClientLive::Dependencies{
        client, database, LocalEnvironment::SettingsStore::fake(), authentication, 0.5, sender.setIsSyncing,
        sender.showError, sender.deleteSpace, clock});
    auto running = startTask([syncClient] { return syncClient.startSendingOutgoingActivities(); });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!queued().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
        clock->advance(100ms);
    }
    EXPECT_TRUE(queued().empty());
    running.cancel();
    EXPECT_EQ(testing::outcomeOf(running), "no value");

    // The device's log on the server: one creation per space, in the order they were made.
    auto entries = serverLogs.entries("devices", deviceID, 0, 100);
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t index = 0; index < made.size(); ++index) {
        EXPECT_EQ(text(member(member(entries[index].json(), "timeline"), "space"), "name"), made[index].name) << index;
        EXPECT_FALSE(Database::TimelineTable::getForSpaceID(made[index].id, *database)->isLocalOnly);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Against a scripted peer, for the replies the server does not give yet.

class SenderWithPeer : public SenderFixture {
protected:
    SenderWithPeer() {
        client = PhoenixClient::PhoenixClient::production(socketClock);
        LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
        settings.websocketURL = [url = peer.url()] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return secret; };
        MainLoop::runUntilComplete(signInAndConnect(client, user.device(), settings));
        sender = makeSender();
        onHang = [this] { for (auto& f : peer.frames()) std::fprintf(stderr, "FRAME %s\n", f.c_str()); };
    }

    ~SenderWithPeer() override { MainLoop::runUntilComplete(client->signOut()); }

    static std::string topicOf(const Models::OutgoingActivity& activity) {
        return SyncClientLive::outgoingTopic(activity);
    }

    // The events the peer received on the topic, in order (joins and leaves included).
    std::vector<std::string> eventsOn(const std::string& topic) {
        std::vector<std::string> events;
        for (const auto& frame : peer.frames()) {
            auto json = JSON::decode(frame);
            const auto* array = json.arrayValue();
            if (!array || array->size() < 5 || !(*array)[2].stringValue() || *(*array)[2].stringValue() != topic) continue;
            events.push_back(*(*array)[3].stringValue());
        }
        return events;
    }

    void refuse(const Models::OutgoingActivity& activity, int code) {
        peer.setReply(topicOf(activity), std::string(activity.event()), "error",
                      "{\"code\": " + std::to_string(code) + "}");
    }

    static Models::OutgoingActivity updateItem(const Identifier& itemID, std::int64_t generation,
                                               const Identifier& deviceID) {
        return Models::OutgoingActivity(OutgoingDeviceActivity(
            deviceID, OutgoingDeviceActivity::Type{OutgoingDeviceActivity::UpdateItem{.id = itemID, .generation = generation, .encryptedMetadata = std::nullopt}}));
    }

    static Models::OutgoingActivity updateDevice(const Identifier& deviceID) {
        return Models::OutgoingActivity(OutgoingDeviceActivity(
            deviceID, OutgoingDeviceActivity::Type{OutgoingDeviceActivity::UpdateDevice{.name = "Desk", .color = std::nullopt, .iconName = std::nullopt}}));
    }

    quoril::testing::WebSocketPeer peer;
    std::shared_ptr<VirtualClock> socketClock = std::make_shared<VirtualClock>();
    Models::CurrentUser user = Models::CurrentUser::device(makeDevice(Identifier::random(16), Models::KeyPair(Data(32, 5), Data(64, 6))));
};

TEST_F(SenderWithPeer, EachRefusalDecidesTheRowAndTheLocalRecords) {
    const auto deviceID = user.device().id;
    const auto made = space(user, "Work");
    const auto timelineID = Database::TimelineTable::getForSpaceID(made.id, *database)->id;
    Database::TimelineTable::update(std::nullopt, false, timelineID, *database);
    const std::string emptyPage =
        R"({"activities": [], "needs_full_sync": false, "bottom_offset": 0, "top_offset": 0, "max_offset": 0})";
    peer.setReply("timelines:" + timelineID.base64URLEncodedString(), "get_activities", "ok", emptyPage);
    const auto onTimeline = [&](OutgoingTimelineActivity::Type type) {
        return Models::OutgoingActivity(OutgoingTimelineActivity(timelineID, std::move(type)));
    };

    struct Case {
        std::string label;
        int code;  // 0: no reply at all
        std::function<Models::OutgoingActivity()> queue;
        bool handled;
        std::int64_t attempts;  // -1: the row is gone
        bool failed;
        std::function<void(const Models::OutgoingActivity&)> check;
    };
    const std::vector<Case> cases{
        {"no reply: one attempt counted", 0, [&] { return enqueue(updateDevice(deviceID)); }, false, 1, false, nullptr},
        {"no reply for the fifth time: marked failed", 0,
         [&] {
             auto activity = updateDevice(deviceID);
             auto value = std::get<OutgoingDeviceActivity>(activity.value());
             value.attemptCount = 4;
             return enqueue(Models::OutgoingActivity(value));
         },
         false, 5, true, nullptr},
        {"reply with another code: one attempt counted", 500,
         [&] { return enqueue(updateItem(Identifier::random(16), 1, deviceID)); }, false, 1, false, nullptr},
        {"stale item update whose item is in no joined timeline: one attempt counted", 422,
         [&] { return enqueue(updateItem(item().id, 1, deviceID)); }, false, 1, false, nullptr},
        {"stale account update with no account signed in: dropped without a pull", 422,
         [&] {
             return enqueue(Models::OutgoingActivity(OutgoingAccountActivity(
                 Identifier::random(16),
                 OutgoingAccountActivity::Type{OutgoingAccountActivity::UpdateAccount{.id = Identifier::random(16), .name = "Ada", .metadata = JSON::dictionary(), .encryptedMetadata = Data(8, 1), .generation = 1}})));
         },
         true, -1, false,
         [&](const Models::OutgoingActivity& activity) {
             EXPECT_EQ(eventsOn(topicOf(activity)), (std::vector<std::string>{"phx_join", "update_account"}));
         }},
        {"stale deletion of an attachment: dropped at once", 422,
         [&] {
             return enqueue(Models::OutgoingActivity(OutgoingDeviceActivity(
                 deviceID, OutgoingDeviceActivity::Type{
                               OutgoingDeviceActivity::DeleteAttachment{.id = Identifier::random(16), .generation = 1}})));
         },
         true, -1, false, nullptr},
        {"stale space update whose newer version is here: pulled, dropped", 422,
         [&] {
             database->write("UPDATE spaces SET generation=3 WHERE id=:id;", {{"id", SQLite::sqliteValue(made.id)}});
             return enqueue(onTimeline(OutgoingTimelineActivity::Type{OutgoingTimelineActivity::UpdateSpace{
                 .id = made.id, .generation = 2, .name = "Work", .theme = made.theme, .metadata = std::nullopt, .encryptedMetadata = std::nullopt}}));
         },
         true, -1, false,
         [&](const Models::OutgoingActivity& activity) {
             auto events = eventsOn(topicOf(activity));
             EXPECT_NE(std::find(events.begin(), events.end(), "get_activities"), events.end());
         }},
        {"duplicate e-mail address of a space: the space's settings are queued again and the user is told", 1000,
         [&] { return enqueue(onTimeline(OutgoingTimelineActivity::Type{OutgoingTimelineActivity::CreateSpaceEmail{}})); },
         true, -1, false,
         [&](const Models::OutgoingActivity&) {
             auto rows = queued();
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows.front().event(), "update_space");
             EXPECT_EQ(rows.front().timelineID(), timelineID);
             EXPECT_EQ(text(rows.front().json(), "name"), "Work");
             EXPECT_EQ(member(rows.front().json(), "generation"), JSON(std::int64_t(3)));
             EXPECT_TRUE(member(rows.front().json(), "encrypted_metadata").stringValue());
             auto errors = seen->copy(seen->errors);
             ASSERT_EQ(errors.size(), 1u);
             EXPECT_EQ(errors.front().rfind("10015 ", 0), 0u) << errors.front();
             EXPECT_NE(errors.front().find("Work"), std::string::npos) << errors.front();
             database->write("DELETE FROM outgoing_activities;");
         }},
        {"duplicate creation of a link: counted as done", 1000,
         [&] {
             auto keys = Encryption::PublicBox::makeKeyPair();
             return enqueue(onTimeline(OutgoingTimelineActivity::Type{OutgoingTimelineActivity::CreateTimelineLink{
                 .id = Identifier::random(16),
                 .keyPair = {keys.publicKey, keys.privateKey},
                 .symmetricKey = Data(32, 1),
                 .targetPublicKeyID = Identifier::random(16),
                 .encryptedSpacePrivateKeys = {},
                 .encryptedMetadata = std::nullopt}}));
         },
         true, -1, false, nullptr},
        {"gone: dropped and the channel removed", 410,
         [&] { return enqueue(onTimeline(OutgoingTimelineActivity::Type{OutgoingTimelineActivity::RemoveSpaceEmail{}})); },
         true, -1, false,
         [&](const Models::OutgoingActivity& activity) {
             // The channel was removed: the next push on the topic joins again, the one after does not.
             const auto joins = [&] {
                 auto events = eventsOn(topicOf(activity));
                 return std::count(events.begin(), events.end(), "phx_join");
             };
             const auto before = joins();
             peer.setReply(topicOf(activity), std::string(activity.event()), "ok", "{}");
             for (int again = 0; again < 2; ++again) {
                 EXPECT_TRUE(send(enqueue(onTimeline(
                                      OutgoingTimelineActivity::Type{OutgoingTimelineActivity::RemoveSpaceEmail{}})),
                                  {socketClock}));
                 EXPECT_EQ(joins(), before + 1);
             }
         }},
        {"stale key rotation: undone, so the member stays and the refused key pair goes", 422,
         [&] {
             const auto guest = Identifier::random(16);
             Database::SpaceTable::addDevicesWithIDs({guest}, made.id, *database);
             RemoveDeviceFromSpaceWorkflow::run(guest, made.id, user, *database);
             EXPECT_EQ(Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).size(), 2u);
             EXPECT_EQ(Database::SpaceTable::getDeviceIDsForID(made.id, *database).size(), 1u);
             return queued().front();
         },
         true, -1, false,
         [&](const Models::OutgoingActivity& activity) {
             EXPECT_EQ(activity.event(), "remove_device");
             EXPECT_EQ(Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).size(), 1u);
             EXPECT_EQ(Database::SpaceTable::getDeviceIDsForID(made.id, *database).size(), 2u);
             EXPECT_TRUE(queued().empty());
         }},
        {"not found, a device's update: one attempt counted", 404,
         [&] { return enqueue(updateItem(Identifier::random(16), 1, deviceID)); }, false, 1, false, nullptr},
        {"not found, removing an item from a space: dropped", 404,
         [&] {
             return enqueue(onTimeline(OutgoingTimelineActivity::Type{
                 OutgoingTimelineActivity::RemoveItemFromSpace{.id = Identifier::random(16), .spaceID = made.id}}));
         },
         true, -1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto activity = c.queue();
        if (c.code == 0) {
            peer.ignoreEvent(std::string(activity.event()));
        } else {
            refuse(activity, c.code);
        }
        // Only a missing reply needs the socket's time to pass.
        EXPECT_EQ(send(activity, {socketClock}, c.code == 0 ? Clock::Duration(250ms) : Clock::Duration(1ms)),
                  c.handled);
        const auto left = row(activity);
        if (c.attempts < 0) {
            EXPECT_FALSE(left);
        } else {
            ASSERT_TRUE(left);
            EXPECT_EQ(left->attemptCount(), c.attempts);
            EXPECT_EQ(left->isFailed(), c.failed);
        }
        if (c.check) c.check(activity);
        database->write("DELETE FROM outgoing_activities WHERE id=:id;", {{"id", SQLite::sqliteValue(activity.id())}});
    }
}

// The running sender: a refused first activity holds back the ones behind it and is pushed again after
// the pause; once the server takes it, the rest follow in queue order and the queue empties.
TEST_F(SenderWithPeer, SendsOneAtATimeInQueueOrderAndRetriesTheFirstThatWasNotTaken) {
    const auto deviceID = user.device().id;
    const std::string topic = "devices:" + deviceID.base64URLEncodedString();
    std::vector<Models::OutgoingActivity> activities;
    for (const char* name : {"first", "second", "third"}) {
        activities.push_back(enqueue(Models::OutgoingActivity(OutgoingDeviceActivity(
            Identifier::random(16), deviceID,
            OutgoingDeviceActivity::Type{
                OutgoingDeviceActivity::UpdateDevice{.name = name, .color = std::nullopt, .iconName = std::nullopt}},
            0, false, Date(std::chrono::seconds(1'700'000'000 + activities.size()))))));
    }
    const auto pushedNames = [&] {
        std::vector<std::string> names;
        for (const auto& frame : peer.frames()) {
            auto json = JSON::decode(frame);
            const auto* array = json.arrayValue();
            if (!array || array->size() < 5 || !(*array)[3].stringValue() || *(*array)[3].stringValue() != "update_device")
                continue;
            names.push_back(text((*array)[4], "name"));
        }
        return names;
    };
    const auto advanceUntil = [&](const std::function<bool()>& condition,
                                  Clock::Duration socketStep = 1ms) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(1ms);
            clock->advance(100ms);
            socketClock->advance(socketStep);
        }
        return condition();
    };

    peer.setReply(topic, "update_device", "error", R"({"code": 500})");
    auto running = startTask([sender = sender] { return SyncClientLive::startSendingOutgoingActivities(sender); });
    ASSERT_TRUE(advanceUntil([&] { return pushedNames().size() >= 2; }));
    EXPECT_EQ(pushedNames(), (std::vector<std::string>{"first", "first"}));
    EXPECT_GE(row(activities[0])->attemptCount(), 1);

    peer.setReply(topic, "update_device", "ok", "{}");
    ASSERT_TRUE(advanceUntil([&] { return queued().empty(); }));
    auto names = pushedNames();
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "second"), 1);

    running.cancel();
    EXPECT_EQ(testing::outcomeOf(running), "no value");
    // Every batch that was taken up told the notifier it was syncing and then that it was not.
    const auto syncing = seen->copy(seen->syncing);
    ASSERT_FALSE(syncing.empty());
    for (std::size_t index = 0; index < syncing.size(); ++index) {
        EXPECT_EQ(syncing[index].first, "outgoing-activities");
        EXPECT_EQ(syncing[index].second, index % 2 == 0) << index;
    }
    EXPECT_EQ(syncing.size() % 2, 0u);
}

// A batch abandoned while the socket is down comes back once the socket connects again, though nothing in
// the queue changed.
TEST_F(SenderWithPeer, ABatchAbandonedWhileDisconnectedIsSentAfterTheReconnection) {
    const auto advanceUntil = [&](const std::function<bool()>& condition,
                                  Clock::Duration socketStep = 1ms) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(1ms);
            clock->advance(100ms);
            socketClock->advance(socketStep);
        }
        return condition();
    };
    auto running = startTask([sender = sender] { return SyncClientLive::startSendingOutgoingActivities(sender); });
    const int upgrades = peer.upgradeRequests();
    peer.refuseUpgrades(1'000'000);
    peer.dropConnections();
    ASSERT_TRUE(advanceUntil([&] { return peer.upgradeRequests() > upgrades; }, 100ms));

    const auto activity = enqueue(updateDevice(user.device().id));
    // Not connected within 10 s: the batch is given up, nothing is counted against the activity.
    ASSERT_TRUE(advanceUntil([&] { return seen->copy(seen->syncing).size() == 2; }, 100ms));
    EXPECT_EQ(row(activity)->attemptCount(), 0);
    EXPECT_TRUE(eventsOn(topicOf(activity)).empty());

    // The next attempt is let in; from then on the socket's time crawls, so no reply can be late.
    peer.refuseUpgrades(0);
    const int refused = peer.upgradeRequests();
    ASSERT_TRUE(advanceUntil([&] { return peer.upgradeRequests() > refused; }, 100ms));
    ASSERT_TRUE(advanceUntil([&] { return queued().empty(); }));
    EXPECT_EQ(eventsOn(topicOf(activity)), (std::vector<std::string>{"phx_join", "update_device"}));
    running.cancel();
    EXPECT_EQ(testing::outcomeOf(running), "no value");
}

// Stopping the sender while a push waits for its reply: no further push starts, the activity is not
// counted against, the notifier hears that the batch is over, and the sender ends.
TEST_F(SenderWithPeer, CancellingWhileAPushIsInFlightEndsTheSenderAndCountsNothing) {
    const auto first = enqueue(updateDevice(user.device().id));
    const auto second = enqueue(Models::OutgoingActivity(OutgoingDeviceActivity(
        Identifier::random(16), user.device().id,
        OutgoingDeviceActivity::Type{OutgoingDeviceActivity::DeleteAttachment{.id = Identifier::random(16), .generation = 1}},
        0, false, Date(std::chrono::seconds(1'900'000'000)))));
    peer.ignoreEvent("update_device");
    auto running = startTask([sender = sender] { return SyncClientLive::startSendingOutgoingActivities(sender); });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (eventsOn(topicOf(first)).size() < 2 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
        clock->advance(100ms);
        socketClock->advance(1ms);
    }
    ASSERT_EQ(eventsOn(topicOf(first)), (std::vector<std::string>{"phx_join", "update_device"}));

    running.cancel();
    EXPECT_EQ(testing::outcomeOf(running), "no value");
    EXPECT_EQ(eventsOn(topicOf(first)), (std::vector<std::string>{"phx_join", "update_device"}));
    EXPECT_EQ(row(first)->attemptCount(), 0);
    EXPECT_TRUE(row(second));
    EXPECT_EQ(seen->copy(seen->syncing),
              (std::vector<std::pair<std::string, bool>>{{"outgoing-activities", true}, {"outgoing-activities", false}}));
}

// The live sync client as the composition root assembles it: its sender drains the queue through the same
// realtime client, and its row-id operation reads the same database.
TEST_F(SenderWithPeer, TheAssembledClientSendsTheQueueThroughItsRealtimeClient) {
    const auto syncClient = SyncClientLive::make(SyncClientLive::Dependencies{
        client, database, LocalEnvironment::SettingsStore::fake(), authentication, 0.5, sender.setIsSyncing,
        sender.showError, sender.deleteSpace, clock});
    EXPECT_EQ(syncClient.getMaxActivityRowID(), std::nullopt);
    const auto activity = enqueue(updateDevice(user.device().id));
    auto running = startTask([syncClient] { return syncClient.startSendingOutgoingActivities(); });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!queued().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
        clock->advance(100ms);
        socketClock->advance(1ms);
    }
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(eventsOn(topicOf(activity)), (std::vector<std::string>{"phx_join", "update_device"}));
    running.cancel();
    EXPECT_EQ(testing::outcomeOf(running), "no value");
}

}  // namespace
}  // namespace quoril::ApplicationStore
