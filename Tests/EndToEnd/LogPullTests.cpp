// The client's log pull against quoril-server on loopback: real sockets, the server's SQLite file and the
// client's migrated database.
#include "ApplicationStore/Sync/RealtimeActivityStreams.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "ApplicationStore/Sync/TimelineSync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "Database/Sync.hpp"
#include "Encryption/PublicSignature.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Log/Logger.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

const std::string secret = "loopback-secret";

// The server's log storage, which can be made to answer as a faulty server would; it records the size of
// every page it serves.
class ObservedLogs final : public Server::SyncStorage {
public:
    enum class Fault { none, neverAdvances, alwaysBehind };

    explicit ObservedLogs(Server::SyncStorage& inner) : inner_(inner) {}

    std::vector<std::size_t> pages() {
        std::lock_guard lock(mutex_);
        return pages_;
    }
    std::atomic<Fault> fault{Fault::none};

    std::optional<std::string> accountOfDevice(const std::string& id) override { return inner_.accountOfDevice(id); }
    std::vector<std::string> devicesOfAccount(const std::string& id) override { return inner_.devicesOfAccount(id); }
    std::optional<bool> isAccountDeleted(const std::string& id) override { return inner_.isAccountDeleted(id); }
    void attachDevice(const std::string& account, const std::string& device) override { inner_.attachDevice(account, device); }
    void markAccountDeleted(const std::string& id) override { inner_.markAccountDeleted(id); }
    void clearOwner(const std::string& id) override { inner_.clearOwner(id); }
    std::vector<std::string> timelinesOf(const Server::Principal& member) override { return inner_.timelinesOf(member); }
    std::optional<Server::TimelineRecord> timeline(const std::string& id) override { return inner_.timeline(id); }
    void insertTimeline(const Server::TimelineRecord& timeline) override { inner_.insertTimeline(timeline); }
    void markTimelineDeleted(const std::string& id) override { inner_.markTimelineDeleted(id); }
    std::optional<JSON> space(const std::string& id) override { return inner_.space(id); }
    void saveSpace(const std::string& id, const JSON& space) override { inner_.saveSpace(id, space); }
    bool isMember(const std::string& timeline, const Server::Principal& member) override { return inner_.isMember(timeline, member); }
    std::vector<Server::Principal> members(const std::string& timeline) override { return inner_.members(timeline); }
    void addMember(const std::string& timeline, const Server::Principal& member) override { inner_.addMember(timeline, member); }
    void removeMember(const std::string& timeline, const Server::Principal& member) override {
        inner_.removeMember(timeline, member);
    }
    Server::LogEntry append(const std::string& kind, const std::string& id, const std::string& type, const JSON& body,
                            const std::string& insertedAt) override {
        return inner_.append(kind, id, type, body, insertedAt);
    }
    std::vector<Server::LogEntry> entries(const std::string& kind, const std::string& id, std::int64_t after,
                                          std::int64_t limit) override {
        // A server that never advances serves the first page whatever it is asked.
        auto page = inner_.entries(kind, id, fault == Fault::neverAdvances ? 0 : after, limit);
        std::lock_guard lock(mutex_);
        pages_.push_back(page.size());
        return page;
    }
    std::int64_t maxOffset(const std::string& kind, const std::string& id) override {
        // Below every offset, so that every request is "ahead" and told to start over.
        if (fault == Fault::alwaysBehind) return -1;
        return inner_.maxOffset(kind, id);
    }

private:
    Server::SyncStorage& inner_;
    std::mutex mutex_;
    std::vector<std::size_t> pages_;
};

// What a second socket of the same device pushes: a new timeline, whose entry the server broadcasts on the
// device's topic to every joined socket.
JSON createTimelinePayload(std::uint8_t seed) {
    auto idOf = [&](std::uint8_t kind) {
        Data bytes(16, seed);
        bytes[0] = 0xEE;
        bytes[1] = kind;
        return JSON(base64URLEncodedString(bytes));
    };
    return JSON::dictionary(
        {{"timeline", JSON::dictionary({{"id", idOf(1)}})},
         {"space", JSON::dictionary({{"id", idOf(2)}, {"name", JSON("Space")}, {"theme", JSON("blue")}})},
         {"public_key", JSON::dictionary({{"id", idOf(3)}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
         {"encrypted_private_key",
          JSON::dictionary({{"id", idOf(4)}, {"public_key_id", idOf(3)}, {"encrypted_data", JSON("BBBB")}})}});
}

class LogPull : public ::testing::Test {
protected:
    LogPull() {
        logs.setSpaceEvents(&spaceEvents);
        serverStorage.saveRegistration(Server::DeviceRecord{deviceID, "Desk", "teal.1", std::nullopt, Data(32, 1),
                                                            keys.publicKey, false, false, 1},
                                       Server::ChallengeRecord{"challenge", deviceID, Data(32, 3), 100}, 1, 0);
        serverStorage.completeChallenge("challenge");
        server.start();

        auto sqlite = SQLite::SQLiteDatabase::open((folder.path() / "client.db").string(), 5, {});
        Database::Migrator::migrateToCurrentVersion(*sqlite);
        database = Database::Database::make(sqlite);
        // Every write of a stored offset, counted by the database itself.
        database->execute(
            "CREATE TABLE offset_writes (offset INTEGER);"
            "CREATE TRIGGER offset_inserted AFTER INSERT ON sync_offsets BEGIN INSERT INTO offset_writes VALUES (NEW.offset); END;"
            "CREATE TRIGGER offset_updated AFTER UPDATE ON sync_offsets BEGIN INSERT INTO offset_writes VALUES (NEW.offset); END;");

        LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
        std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket";
        settings.websocketURL = [url] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return secret; };
        MainLoop::runUntilComplete(signInAndConnect(client, device, settings));
    }

    ~LogPull() override {
        MainLoop::runUntilComplete(client->signOut());
        server.stop();
    }

    // Entries in the device's log, as the device's own timelines make them.
    void appendEntries(int count) {
        serverStorage.inTransaction([&] {
            for (int made = 0; made < count; ++made) {
                int index = timelinesMade++;
                Data seed(16, 0);
                seed[0] = static_cast<std::uint8_t>(index & 0xFF);
                seed[1] = static_cast<std::uint8_t>(index >> 8);
                auto idOf = [&](std::uint8_t kind) {
                    Data bytes = seed;
                    bytes[2] = kind;
                    return JSON(base64URLEncodedString(bytes));
                };
                JSON payload = JSON::dictionary(
                    {{"timeline", JSON::dictionary({{"id", idOf(1)}})},
                     {"space", JSON::dictionary({{"id", idOf(2)}, {"name", JSON("Space")}, {"theme", JSON("blue")}})},
                     {"public_key", JSON::dictionary({{"id", idOf(3)}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
                     {"encrypted_private_key",
                      JSON::dictionary({{"id", idOf(4)}, {"public_key_id", idOf(3)}, {"encrypted_data", JSON("BBBB")}})}});
                auto outcome = logs.handle(deviceID, "devices:" + deviceID, "create_timeline", payload);
                ASSERT_EQ(*outcome.reply.stringValue("status"), "ok") << outcome.reply.encode();
            }
        });
    }

    std::string pull() {
        auto result = MainLoop::runUntilComplete(
            detail::resultOf(SyncClientLive::syncDeviceActivities(device.id, client, database)));
        if (result.isSuccess()) return "done";
        try {
            std::rethrow_exception(result.error());
        } catch (const Error& error) {
            return error.caseName();
        } catch (...) {
            return "unexpected error";
        }
    }

    std::int64_t count(const std::string& sql) { return *database->read(sql).front().begin()->second.int64Value(); }
    std::int64_t storedOffset() { return Database::Sync::offsetForDeviceWithID(device.id, *database); }

    quoril::testing::TemporaryDirectory folder;
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    ObservedLogs observed{serverLogs};
    Server::ActivityLogs logs{serverStorage, observed, [] { return Date(std::chrono::seconds(1'700'000'000)); }};
    Server::SQLiteSpaceStorage serverSpaces{serverStorage};
    Server::SpaceEvents spaceEvents{serverStorage, observed, serverSpaces, [] { return Date(std::chrono::seconds(1'700'000'000)); }};
    Server::DeviceRegistry registry{serverStorage, {secret, 300, 600, {}}};
    Server::HTTPServer server{{}, registry, &logs};
    Models::KeyPair keys{Encryption::PublicSignature::makeKeyPair()};
    std::string deviceID = base64URLEncodedString(Data(16, 7));
    Models::CurrentDevice device{Identifier::fromBase64URLEncoded(deviceID),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Data(32, 1), Data(32, 2)),
                                 keys,
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
    std::shared_ptr<Database::Database> database;
    std::shared_ptr<PhoenixClient::PhoenixClient> client = PhoenixClient::PhoenixClient::production();
    int timelinesMade = 0;
};

TEST_F(LogPull, PagesUntilTheMaximumAndStoresTheOffsetOnce) {
    appendEntries(230);
    EXPECT_EQ(pull(), "done");
    EXPECT_EQ(observed.pages(), (std::vector<std::size_t>{100, 100, 30}));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM activities"), 230);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM offset_writes"), 1);
    EXPECT_EQ(storedOffset(), 230);

    // Up to date: one empty page, and the same offset written again.
    appendEntries(1);
    EXPECT_EQ(pull(), "done");
    EXPECT_EQ(observed.pages().back(), 1u);
    EXPECT_EQ(storedOffset(), 231);
}

// The server stops after a change and starts again over the same file: the next pull gets what was pushed.
TEST_F(LogPull, NothingIsLostWhenTheServerRestartsBetweenAPushAndThePull) {
    appendEntries(3);
    ASSERT_EQ(pull(), "done");
    unsigned short port = server.port();
    auto pusher = PhoenixClient::PhoenixClient::production();
    pusher->signIn(device.id, "ws://127.0.0.1:" + std::to_string(port) + "/socket", secret,
                   [keys = keys] { return HTTPClient::makeConnectNonce(keys.privateKey); });
    MainLoop::runUntilComplete(pusher->connect());
    std::string topic = "devices:" + deviceID;
    Phoenix::Channel channel = MainLoop::runUntilComplete(pusher->channel(topic, JSON::dictionary()));
    MainLoop::runUntilComplete(channel.join());
    MainLoop::runUntilComplete(channel.request("create_timeline", createTimelinePayload(40)));
    MainLoop::runUntilComplete(pusher->signOut());
    server.stop();

    Server::SQLiteServerStorage reopened{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage reopenedLogs{reopened};
    Server::ActivityLogs restartedLogs{reopened, reopenedLogs, [] { return Date(std::chrono::seconds(1'700'000'000)); }};
    Server::DeviceRegistry restartedRegistry{reopened, {secret, 300, 600, {}}};
    Server::HTTPServer::Options options;
    options.port = port;
    Server::HTTPServer restarted{options, restartedRegistry, &restartedLogs};
    restarted.start();
    // The client reconnects by itself; the pull waits for it.
    EXPECT_EQ(pull(), "done");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM activities"), 4);
    EXPECT_EQ(storedOffset(), 4);
    MainLoop::runUntilComplete(client->signOut());
    restarted.stop();
}

TEST_F(LogPull, AClientAheadOfTheServerStartsOverOnce) {
    appendEntries(3);
    Database::Sync::setOffsetForDeviceWithID(500, device.id, *database);
    EXPECT_EQ(pull(), "done");
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM activities"), 3);
    EXPECT_EQ(storedOffset(), 3);
}

// A server that keeps answering without moving towards its maximum, or keeps asking for a full sync, would
// hold the pull in its loop for good: the pull fails instead, and the offset stays as it was.
TEST_F(LogPull, AServerThatNeverLetsThePullEndIsRefused) {
    appendEntries(230);
    struct Case {
        ObservedLogs::Fault fault;
        std::int64_t offsetBefore;
        std::size_t pagesServed;
    };
    for (Case c : {Case{ObservedLogs::Fault::neverAdvances, 0, 2}, Case{ObservedLogs::Fault::alwaysBehind, 7, 0}}) {
        observed.fault = c.fault;
        Database::Sync::setOffsetForDeviceWithID(c.offsetBefore, device.id, *database);
        std::size_t before = observed.pages().size();
        EXPECT_EQ(pull(), "invalidSyncResult");
        EXPECT_EQ(observed.pages().size() - before, c.pagesServed);
        EXPECT_EQ(storedOffset(), c.offsetBefore);
    }
}

TEST_F(LogPull, RealtimeStoresTheNextOffsetPullsOnAGapAndFollowsARemovedChannelAgain) {
    LogCapture capture;
    Logger::setDebugLogging(true);
    appendEntries(41);
    ASSERT_EQ(pull(), "done");
    std::size_t pagesBefore = observed.pages().size();
    auto clock = std::make_shared<VirtualClock>();
    auto streaming = startDetachedTask([id = device.id, client = client, database = database, clock] {
        return SyncClientLive::startRealtimeForDevice(id, client, database, clock);
    });
    std::string topic = "devices:" + deviceID;
    auto joins = [&] {
        auto records = capture.records();
        return std::count_if(records.begin(), records.end(), [&](const LogRecord& record) {
            return record.category == "channels" && record.message.find("join topic=" + topic) != std::string::npos;
        });
    };
    ASSERT_TRUE(quoril::testing::eventually([&] { return joins() == 1; }));

    // A second socket of the device changes what the log holds.
    auto pusher = PhoenixClient::PhoenixClient::production();
    pusher->signIn(device.id, "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket", secret,
                   [keys = keys] { return HTTPClient::makeConnectNonce(keys.privateKey); });
    MainLoop::runUntilComplete(pusher->connect());
    Phoenix::Channel channel = MainLoop::runUntilComplete(pusher->channel(topic, JSON::dictionary()));
    MainLoop::runUntilComplete(channel.join());
    auto push = [&](std::uint8_t seed) { MainLoop::runUntilComplete(channel.request("create_timeline", createTimelinePayload(seed))); };
    auto stored = [&] { return count("SELECT COUNT(*) AS n FROM activities"); };

    push(1);  // offset 42 follows 41: stored as it comes, no pull
    ASSERT_TRUE(quoril::testing::eventually([&] { return stored() == 42; }));
    EXPECT_EQ(observed.pages().size(), pagesBefore);

    appendEntries(1);  // offset 43, never pushed
    push(2);           // offset 44 leaves a gap: one pull fills it
    // The pull stores its offset after the page: both are in once the offset is.
    ASSERT_TRUE(quoril::testing::eventually([&] { return storedOffset() == 44; }));
    EXPECT_EQ(stored(), 44);
    EXPECT_EQ(observed.pages().size(), pagesBefore + 1);

    // The stream's channel is removed: the stream ends, and half a second later the loop joins again.
    MainLoop::runUntilComplete(client->remove(topic));
    ASSERT_TRUE(quoril::testing::eventually([&] { return capture.contains("device realtime finished"); }));
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(quoril::testing::eventually([&] { return joins() == 3; }));  // the pusher's, then the stream's again
    push(3);
    ASSERT_TRUE(quoril::testing::eventually([&] { return stored() == 45; }));

    streaming.cancel();
    EXPECT_EQ(quoril::testing::outcomeOf(streaming), "no value");
    MainLoop::runUntilComplete(pusher->signOut());
    Logger::setDebugLogging(false);
}

Identifier payloadID(const JSON& payload, const char* object) {
    return Identifier::fromBase64URLEncoded(*payload.find(object)->stringValue("id"));
}

TEST_F(LogPull, TimelinePagesAndRefusalsDeleteTheLocalSpace) {
    LogCapture capture;
    JSON ours = createTimelinePayload(9);
    JSON gone = createTimelinePayload(10);
    JSON others = createTimelinePayload(11);
    std::string otherDevice = base64URLEncodedString(Data(16, 8));
    serverStorage.saveRegistration(Server::DeviceRecord{otherDevice, "Other", "teal.1", std::nullopt, Data(32, 1),
                                                        Data(32, 5), false, false, 1},
                                   Server::ChallengeRecord{"other", otherDevice, Data(32, 3), 100}, 1, 0);
    serverStorage.completeChallenge("other");
    std::string timeline = "timelines:" + payloadID(ours, "timeline").base64URLEncodedString();
    std::string spaceID = payloadID(ours, "space").base64URLEncodedString();
    serverStorage.inTransaction([&] {
        logs.handle(deviceID, "devices:" + deviceID, "create_timeline", ours);
        logs.handle(deviceID, "devices:" + deviceID, "create_timeline", gone);
        logs.handle(otherDevice, "devices:" + otherDevice, "create_timeline", others);
        logs.handle(deviceID, "timelines:" + payloadID(gone, "timeline").base64URLEncodedString(), "delete_timeline",
                    JSON::dictionary());
        for (int generation = 1; generation <= 230; ++generation) {
            JSON update = JSON::dictionary({{"id", JSON(spaceID)}, {"generation", JSON(generation)},
                                            {"name", JSON("Renamed")}, {"theme", JSON("red")}});
            auto outcome = logs.handle(deviceID, timeline, "update_space", update);
            ASSERT_EQ(*outcome.reply.stringValue("status"), "ok") << outcome.reply.encode();
        }
    });
    std::mutex deletedMutex;  // the group's pulls run side by side
    std::vector<Identifier> deletedSpaces;
    SyncClientLive::DeleteSpace deleteSpace = [&](const Identifier& space) {
        std::lock_guard lock(deletedMutex);
        deletedSpaces.push_back(space);
    };
    auto syncTimeline = [&](Identifier id) {
        auto result = MainLoop::runUntilComplete(
            detail::resultOf(SyncClientLive::syncTimeline(id, client, database, deleteSpace)));
        return result.isSuccess();
    };

    std::size_t pagesBefore = observed.pages().size();
    ASSERT_TRUE(syncTimeline(payloadID(ours, "timeline")));
    auto pages = observed.pages();
    EXPECT_EQ(std::vector<std::size_t>(pages.begin() + static_cast<std::ptrdiff_t>(pagesBefore), pages.end()),
              (std::vector<std::size_t>{100, 100, 30}));
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM activities WHERE timeline_id IS NOT NULL"), 230);
    EXPECT_EQ(Database::Sync::offsetForTimelineWithID(payloadID(ours, "timeline"), *database), 230);
    EXPECT_TRUE(deletedSpaces.empty());

    struct Case {
        Identifier timeline;
        int code;
    };
    for (const Case& c : {Case{payloadID(gone, "timeline"), 410}, Case{payloadID(others, "timeline"), 403},
                          Case{Identifier::fromBase64URLEncoded(base64URLEncodedString(Data(16, 0x42))), 404}}) {
        Identifier localSpace = Identifier::fromBase64URLEncoded(base64URLEncodedString(Data(16, static_cast<std::uint8_t>(c.code & 0xFF))));
        Database::RecordTable<Models::Timeline>::insert(Models::Timeline{c.timeline, localSpace, std::nullopt, 0, false, true, false},
                                                        *database);
        deletedSpaces.clear();
        EXPECT_TRUE(syncTimeline(c.timeline)) << c.code;
        EXPECT_EQ(deletedSpaces, std::vector<Identifier>{localSpace}) << c.code;
        EXPECT_TRUE(capture.contains("code=" + std::to_string(c.code))) << c.code;
        EXPECT_EQ(Database::Sync::offsetForTimelineWithID(c.timeline, *database), 0) << c.code;
    }

    // All joined timelines at once: the refused ones are counted as done once their spaces are deleted.
    Database::TimelineTable::insert(
        Models::Timeline{payloadID(ours, "timeline"), payloadID(ours, "space"), std::nullopt, 0, false, true, false}, *database);
    deletedSpaces.clear();
    Logger::setDebugLogging(true);
    auto all = MainLoop::runUntilComplete(
        detail::resultOf(SyncClientLive::syncTimelineActivities(client, database, deleteSpace)));
    Logger::setDebugLogging(false);
    EXPECT_TRUE(all.isSuccess());
    EXPECT_TRUE(capture.contains("timeline sync complete succeeded=4 failed=0"));
    EXPECT_EQ(deletedSpaces.size(), 3u);
    EXPECT_EQ(SyncClientLive::getMaxActivityRowID(*database), count("SELECT MAX(rowid) AS n FROM activities"));
}

TEST_F(LogPull, TimelineRealtimeFollowsAMembersLogAndEndsWhenRefused) {
    LogCapture capture;
    Logger::setDebugLogging(true);
    JSON ours = createTimelinePayload(20);
    JSON others = createTimelinePayload(21);
    std::string otherDevice = base64URLEncodedString(Data(16, 8));
    serverStorage.saveRegistration(Server::DeviceRecord{otherDevice, "Other", "teal.1", std::nullopt, Data(32, 1),
                                                        Data(32, 5), false, false, 1},
                                   Server::ChallengeRecord{"other", otherDevice, Data(32, 3), 100}, 1, 0);
    serverStorage.completeChallenge("other");
    std::string topic = "timelines:" + payloadID(ours, "timeline").base64URLEncodedString();
    std::string spaceID = payloadID(ours, "space").base64URLEncodedString();
    auto rename = [&](int generation) {
        return JSON::dictionary({{"id", JSON(spaceID)}, {"generation", JSON(generation)}, {"name", JSON("Renamed")},
                                 {"theme", JSON("red")}});
    };
    serverStorage.inTransaction([&] {
        logs.handle(deviceID, "devices:" + deviceID, "create_timeline", ours);
        logs.handle(otherDevice, "devices:" + otherDevice, "create_timeline", others);
        logs.handle(deviceID, topic, "update_space", rename(1));
    });
    std::mutex deletedMutex;
    std::vector<Identifier> deletedSpaces;
    SyncClientLive::DeleteSpace deleteSpace = [&](const Identifier& space) {
        std::lock_guard lock(deletedMutex);
        deletedSpaces.push_back(space);
    };
    auto clock = std::make_shared<VirtualClock>();
    auto follow = [&](const JSON& payload) {
        return startDetachedTask([id = payloadID(payload, "timeline"), client = client, database = database, deleteSpace, clock] {
            return SyncClientLive::startRealtimeForTimeline(id, client, database, deleteSpace, clock);
        });
    };

    // Refused: the space goes and the stream ends by itself instead of listening on a removed channel. The
    // never-synced timeline's first pull is refused too, and deletes it first.
    Database::TimelineTable::insert(
        Models::Timeline{payloadID(others, "timeline"), payloadID(others, "space"), std::nullopt, 0, false, true, false}, *database);
    EXPECT_EQ(quoril::testing::outcomeOf(follow(others)), "no value");
    EXPECT_EQ(deletedSpaces, (std::vector<Identifier>{payloadID(others, "space"), payloadID(others, "space")}));

    // A member: a never-synced timeline is pulled first, then the pushes that follow are stored.
    auto streaming = follow(ours);
    auto timelineRows = [&] {
        return count("SELECT COUNT(*) AS n FROM activities WHERE timeline_id = '" + payloadID(ours, "timeline").base64URLEncodedString() + "'");
    };
    ASSERT_TRUE(quoril::testing::eventually(
        [&] { return Database::Sync::offsetForTimelineWithID(payloadID(ours, "timeline"), *database) == 1; }));
    EXPECT_EQ(timelineRows(), 1);
    auto pusher = PhoenixClient::PhoenixClient::production();
    pusher->signIn(device.id, "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket", secret,
                   [keys = keys] { return HTTPClient::makeConnectNonce(keys.privateKey); });
    MainLoop::runUntilComplete(pusher->connect());
    Phoenix::Channel channel = MainLoop::runUntilComplete(pusher->channel(topic, JSON::dictionary()));
    MainLoop::runUntilComplete(channel.join());
    // Stored as pushed, or pulled when the stream was not listening yet for the first: both end up stored.
    MainLoop::runUntilComplete(channel.request("update_space", rename(2)));
    MainLoop::runUntilComplete(channel.request("update_space", rename(3)));
    ASSERT_TRUE(quoril::testing::eventually([&] { return timelineRows() == 3; }));
    streaming.cancel();
    EXPECT_EQ(quoril::testing::outcomeOf(streaming), "no value");
    EXPECT_EQ(deletedSpaces.size(), 2u);
    MainLoop::runUntilComplete(pusher->signOut());
    Logger::setDebugLogging(false);
}

// A second device, run by node with the official Phoenix client, renames the space of our timeline through
// the server while our client follows the timeline: every change reaches our database.
TEST_F(LogPull, ASecondDeviceAsAnIndependentPeerChangesWhatOurClientFollows) {
#ifndef QUORIL_NODE
    GTEST_SKIP() << "node is not installed";
#else
    JSON ours = createTimelinePayload(30);
    std::string timelineText = payloadID(ours, "timeline").base64URLEncodedString();
    std::string spaceText = payloadID(ours, "space").base64URLEncodedString();
    serverStorage.inTransaction([&] { logs.handle(deviceID, "devices:" + deviceID, "create_timeline", ours); });
    auto streaming = startDetachedTask([id = payloadID(ours, "timeline"), client = client, database = database] {
        return SyncClientLive::startRealtimeForTimeline(id, client, database, [](const Identifier&) {});
    });
    constexpr int changes = 40;
    std::string command = std::string(QUORIL_NODE) + " " + QUORIL_PEERS_DIR + "/second-device.mjs " +
                          std::to_string(server.port()) + " " + secret + " " + timelineText + " " + spaceText + " 1 " +
                          std::to_string(changes);
    FILE* peer = ::popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
    std::string registered(line);
    ASSERT_EQ(registered.rfind("registered ", 0), 0u) << registered;
    std::string peerDevice = registered.substr(11, 22);
    serverStorage.inTransaction([&] {
        JSON keys = JSON::array({JSON::dictionary({{"id", JSON(base64URLEncodedString(Data(16, 0x31)))},
                                                   {"public_key_id", *ours.find("public_key")->find("id")},
                                                   {"encrypted_data", JSON("CCCC")}})});
        auto added = logs.handle(deviceID, "timelines:" + timelineText, "add_device",
                                 JSON::dictionary({{"id", JSON(peerDevice)}, {"encrypted_private_keys", keys}}));
        ASSERT_EQ(*added.reply.stringValue("status"), "ok") << added.reply.encode();
    });
    std::string output;
    while (std::fgets(line, sizeof line, peer)) output += line;
    EXPECT_EQ(::pclose(peer), 0) << output;
    // add_device, then the peer's renames: all of them stored, by push or by the pull a gap starts.
    auto rows = [&] {
        return count("SELECT COUNT(*) AS n FROM activities WHERE timeline_id = '" + timelineText + "'");
    };
    ASSERT_TRUE(quoril::testing::eventually([&] { return rows() == changes + 1; })) << rows();
    streaming.cancel();
    EXPECT_EQ(quoril::testing::outcomeOf(streaming), "no value");
#endif
}

// Attempts that fail in a row wait 0.5, 1, 2 … 60 s on the stream's clock.
TEST_F(LogPull, RealtimeRetriesBackOffToAMinute) {
    MainLoop::runUntilComplete(client->signOut());  // every attempt now fails at once
    auto clock = std::make_shared<VirtualClock>();
    auto streaming = startDetachedTask([id = device.id, client = client, database = database, clock] {
        return SyncClientLive::startRealtimeForDevice(id, client, database, clock);
    });
    std::vector<double> delays;
    for (int attempt = 0; attempt < 10; ++attempt) {
        ASSERT_TRUE(clock->waitForPending(1));
        auto wait = *clock->nextDeadline() - clock->now();
        delays.push_back(std::chrono::duration<double>(wait).count());
        clock->advance(wait);
    }
    EXPECT_EQ(delays, (std::vector<double>{0.5, 1, 2, 4, 8, 16, 32, 60, 60, 60}));
    streaming.cancel();
    EXPECT_EQ(quoril::testing::outcomeOf(streaming), "no value");
}

TEST(SyncActivityResult, EveryKeyMustBePresentWithItsType) {
    const JSON valid = JSON::dictionary({{"activities", JSON::array()},
                                         {"needs_full_sync", JSON(false)},
                                         {"bottom_offset", JSON(0)},
                                         {"top_offset", JSON(4)},
                                         {"max_offset", JSON(9)}});
    SyncActivityResult result = SyncActivityResult::fromJSON(valid);
    EXPECT_EQ(result.topOffset, 4);
    EXPECT_EQ(result.maxOffset, 9);
    struct Case {
        const char* key;
        std::optional<JSON> value;  // absent: the key is removed
    };
    for (const Case& c : std::vector<Case>{{"activities", std::nullopt},
                                           {"activities", JSON::dictionary()},
                                           {"needs_full_sync", std::nullopt},
                                           {"needs_full_sync", JSON(0)},
                                           {"bottom_offset", std::nullopt},
                                           {"top_offset", JSON("4")},
                                           {"top_offset", JSON(4.5)},
                                           {"max_offset", JSON()},
                                           {"max_offset", std::nullopt}}) {
        JSON reply = valid;
        if (c.value) reply.set(c.key, *c.value);
        else reply.removeValue(c.key);
        try {
            SyncActivityResult::fromJSON(reply);
            ADD_FAILURE() << reply.encode();
        } catch (const SyncClientError& error) {
            EXPECT_EQ(error.errorCase(), SyncClientError::Case::invalidSyncResult) << reply.encode();
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
