#include "Server/ActivityLogs.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace quoril::Server {
namespace {

std::string identifier(std::uint8_t seed) {
    return base64URLEncodedString(Data(16, seed));
}

// The logs over a real SQLite file, reopened by restart() as a restarted server would.
class ActivityLogsTest : public ::testing::Test {
protected:
    ActivityLogsTest() { open(); }

    void open() {
        logs.reset();
        events.reset();
        spaces.reset();
        sync.reset();
        storage.reset();
        storage = std::make_unique<SQLiteServerStorage>((folder.path() / "server.db").string());
        sync = std::make_unique<SQLiteSyncStorage>(*storage);
        spaces = std::make_unique<SQLiteSpaceStorage>(*storage);
        auto now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
        events = std::make_unique<SpaceEvents>(*storage, *sync, *spaces, now);
        logs = std::make_unique<ActivityLogs>(*storage, *sync, now);
        logs->setSpaceEvents(events.get());
    }

    std::string verifiedDevice(std::uint8_t seed) {
        std::string id = identifier(seed);
        storage->saveRegistration(DeviceRecord{id, "Desk", "blue.1", std::nullopt, Data(32, 1), Data(32, 2), false, false, 1},
                                  ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
        storage->completeChallenge("challenge" + id);
        return id;
    }

    ActivityLogs::Outcome inTransaction(const std::string& device, const std::string& topic, const std::string& event,
                                        const JSON& payload) {
        ActivityLogs::Outcome outcome;
        storage->inTransaction([&] { outcome = logs->handle(device, topic, event, payload); });
        return outcome;
    }

    static JSON createTimelinePayload(std::uint8_t seed) {
        return JSON::dictionary(
            {{"timeline", JSON::dictionary({{"id", JSON(identifier(seed))}})},
             {"space", JSON::dictionary({{"id", JSON(identifier(seed + 1))}, {"name", JSON("Trips")}, {"theme", JSON("blue")}})},
             {"public_key", JSON::dictionary({{"id", JSON(identifier(seed + 2))}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
             {"encrypted_private_key", JSON::dictionary({{"id", JSON(identifier(seed + 3))},
                                                         {"public_key_id", JSON(identifier(seed + 2))},
                                                         {"encrypted_data", JSON("BBBB")}})}});
    }

    static JSON updateSpacePayload(const std::string& spaceID, std::int64_t generation, std::string name = "Renamed") {
        return JSON::dictionary({{"id", JSON(spaceID)}, {"generation", JSON(generation)}, {"name", JSON(name)}, {"theme", JSON("red")}});
    }

    static JSON page(std::int64_t after) {
        return JSON::dictionary({{"after_offset", JSON(after)}, {"limit", JSON(100)}});
    }

    static std::string code(const ActivityLogs::Outcome& outcome) {
        if (outcome.reply.stringValue("status") && *outcome.reply.stringValue("status") == "ok") return "ok";
        return std::to_string(outcome.reply.find("response")->intValue("code").value_or(-1));
    }

    quoril::testing::TemporaryDirectory folder;
    std::unique_ptr<SQLiteServerStorage> storage;
    std::unique_ptr<SQLiteSyncStorage> sync;
    std::unique_ptr<SQLiteSpaceStorage> spaces;
    std::unique_ptr<SpaceEvents> events;
    std::unique_ptr<ActivityLogs> logs;
};

TEST_F(ActivityLogsTest, PagesAdvanceToTheMaximumOffsetAndSurviveARestart) {
    std::string device = verifiedDevice(1);
    ASSERT_EQ(code(inTransaction(device, "devices:" + device, "create_timeline", createTimelinePayload(10))), "ok");
    std::string timeline = "timelines:" + identifier(10);
    for (int generation = 1; generation <= 130; ++generation) {
        ASSERT_EQ(code(inTransaction(device, timeline, "update_space", updateSpacePayload(identifier(11), generation))), "ok");
    }
    open();  // nothing committed is lost on restart

    std::vector<std::size_t> sizes;
    std::int64_t after = 0;
    std::int64_t expectedOffset = 1;
    for (;;) {
        auto outcome = inTransaction(device, timeline, "get_activities", page(after));
        const JSON& response = *outcome.reply.find("response");
        ASSERT_EQ(response.find("needs_full_sync")->boolValue(), false);
        ASSERT_EQ(response.intValue("max_offset"), 130);
        const JSON::Array& entries = *response.arrayValue("activities");
        sizes.push_back(entries.size());
        if (!entries.empty()) {
            EXPECT_EQ(response.intValue("bottom_offset"), entries.front().intValue("offset"));
        }
        for (const JSON& entry : entries) {
            EXPECT_EQ(entry.intValue("offset"), expectedOffset++);
            EXPECT_EQ(*entry.stringValue("type"), "update_space_activity");
            EXPECT_EQ(*entry.stringValue("timeline_id"), identifier(10));
            EXPECT_EQ(*entry.stringValue("inserted_at"), "2023-11-14T22:13:20.000000Z");
        }
        std::int64_t top = *response.intValue("top_offset");
        ASSERT_GT(top, after);
        if (top >= *response.intValue("max_offset")) break;
        after = top;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 30}));
    // The last entry carries the space as the 130th update left it.
    auto last = inTransaction(device, timeline, "get_activities", page(129));
    EXPECT_EQ(last.reply.find("response")->arrayValue("activities")->front().find("space")->intValue("generation"), 131);
}

TEST_F(ActivityLogsTest, OnlyAClientAheadOfTheLogIsToldToStartOver) {
    std::string device = verifiedDevice(1);
    struct Case {
        std::int64_t after;
        bool needsFullSync;
        std::int64_t top;
    };
    // An empty log: offset 0 is never "ahead"; the create_timeline entry makes the device log's maximum 1.
    for (Case c : {Case{0, false, 0}, Case{5, true, 0}}) {
        auto response = *inTransaction(device, "devices:" + device, "get_activities", page(c.after)).reply.find("response");
        EXPECT_EQ(response.find("needs_full_sync")->boolValue(), c.needsFullSync) << c.after;
        EXPECT_EQ(response.intValue("top_offset"), c.top) << c.after;
        EXPECT_TRUE(response.arrayValue("activities")->empty());
    }
    inTransaction(device, "devices:" + device, "create_timeline", createTimelinePayload(10));
    for (Case c : {Case{0, false, 1}, Case{1, false, 1}, Case{2, true, 1}}) {
        auto response = *inTransaction(device, "devices:" + device, "get_activities", page(c.after)).reply.find("response");
        EXPECT_EQ(response.find("needs_full_sync")->boolValue(), c.needsFullSync) << c.after;
        EXPECT_EQ(response.intValue("top_offset"), c.top) << c.after;
    }
    for (const JSON& bad : {JSON::dictionary({{"after_offset", JSON(-1)}}), JSON::dictionary({{"after_offset", JSON("0")}}),
                            JSON::dictionary({{"after_offset", JSON(0.5)}}), JSON::dictionary(),
                            JSON::dictionary({{"after_offset", JSON(0)}, {"limit", JSON(0)}})}) {
        EXPECT_EQ(code(inTransaction(device, "devices:" + device, "get_activities", bad)), "400") << bad.encode();
    }
}

TEST_F(ActivityLogsTest, JoinRules) {
    std::string owner = verifiedDevice(1);
    std::string stranger = verifiedDevice(2);
    std::string accountDevice = verifiedDevice(3);
    std::string account = identifier(40);
    std::string otherAccount = identifier(41);
    storage->inTransaction([&] {
        sync->attachDevice(account, accountDevice);
        sync->attachDevice(otherAccount, stranger);
    });
    inTransaction(owner, "devices:" + owner, "create_timeline", createTimelinePayload(10));
    inTransaction(owner, "devices:" + owner, "create_timeline", createTimelinePayload(20));
    inTransaction(owner, "timelines:" + identifier(20), "delete_timeline", JSON::dictionary());
    struct Case {
        std::string device;
        std::string topic;
        std::optional<int> refusal;
    };
    for (const Case& c : std::vector<Case>{
             {owner, "devices:" + owner, std::nullopt},
             {owner, "devices:" + stranger, 403},
             {accountDevice, "accounts:" + account, std::nullopt},
             {accountDevice, "accounts:" + otherAccount, 403},
             {owner, "accounts:" + account, 403},
             {owner, "accounts:" + identifier(99), 404},
             {owner, "timelines:" + identifier(10), std::nullopt},
             {stranger, "timelines:" + identifier(10), 403},
             {owner, "timelines:" + identifier(99), 404},
             {owner, "timelines:" + identifier(20), 410},
             {owner, "rooms:lobby", 404},
         }) {
        std::optional<int> refusal;
        storage->inTransaction([&] { refusal = logs->join(c.device, c.topic); });
        EXPECT_EQ(refusal, c.refusal) << c.topic;
    }
}

TEST_F(ActivityLogsTest, TimelineEventsActOnTheirOwnSpaceWithCurrentGenerations) {
    std::string device = verifiedDevice(1);
    inTransaction(device, "devices:" + device, "create_timeline", createTimelinePayload(10));
    inTransaction(device, "devices:" + device, "create_timeline", createTimelinePayload(20));
    std::string timeline = "timelines:" + identifier(10);
    struct Case {
        JSON payload;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {updateSpacePayload(identifier(21), 1), "403"},  // the other timeline's space
             {updateSpacePayload(identifier(11), 0), "422"},
             {updateSpacePayload(identifier(11), 2), "422"},
             {JSON::dictionary({{"id", JSON(identifier(11))}, {"generation", JSON(1)}}), "400"},
             {updateSpacePayload(identifier(11), 1), "ok"},
             {updateSpacePayload(identifier(11), 1), "422"},  // a replay after a lost reply
         }) {
        auto outcome = inTransaction(device, timeline, "update_space", c.payload);
        EXPECT_EQ(code(outcome), c.code) << c.payload.encode();
        EXPECT_EQ(outcome.broadcasts.size(), c.code == "ok" ? 1u : 0u);
    }
    EXPECT_EQ(code(inTransaction(device, "devices:" + device, "create_timeline", createTimelinePayload(10))), "1000");
    auto other = inTransaction(device, "timelines:" + identifier(20), "get_activities", page(0));
    EXPECT_TRUE(other.reply.find("response")->arrayValue("activities")->empty());
}

TEST_F(ActivityLogsTest, ChangesAppendToTheLogsTheirReadersFollow) {
    std::string owner = verifiedDevice(1);
    std::string second = verifiedDevice(2);
    auto created = inTransaction(owner, "devices:" + owner, "create_timeline", createTimelinePayload(10));
    ASSERT_EQ(created.broadcasts.size(), 1u);
    EXPECT_EQ(created.broadcasts[0].topic, "devices:" + owner);
    const JSON& entry = created.broadcasts[0].entry;
    EXPECT_EQ(*entry.stringValue("type"), "create_timeline_activity");
    EXPECT_EQ(entry.intValue("offset"), 1);
    EXPECT_EQ(entry.find("timeline")->find("space")->intValue("generation"), 1);
    EXPECT_EQ(entry.find("timeline")->find("space")->arrayValue("public_keys")->size(), 1u);

    std::string timeline = "timelines:" + identifier(10);
    JSON keys = JSON::array({JSON::dictionary({{"id", JSON(identifier(50))},
                                               {"public_key_id", JSON(identifier(12))},
                                               {"encrypted_data", JSON("CCCC")}})});
    auto added = inTransaction(owner, timeline, "add_device", JSON::dictionary({{"id", JSON(second)}, {"encrypted_private_keys", keys}}));
    ASSERT_EQ(code(added), "ok");
    ASSERT_EQ(added.broadcasts.size(), 2u);
    EXPECT_EQ(added.broadcasts[0].topic, timeline);
    EXPECT_EQ(*added.broadcasts[0].entry.find("device")->stringValue("id"), second);
    EXPECT_EQ(added.broadcasts[1].topic, "devices:" + second);
    EXPECT_EQ(*added.broadcasts[1].entry.find("encrypted_private_keys"), keys);
    // Adding a member again delivers the keys to it, without a second add_device entry.
    auto again = inTransaction(owner, timeline, "add_device", JSON::dictionary({{"id", JSON(second)}, {"encrypted_private_keys", keys}}));
    EXPECT_EQ(code(again), "ok");
    ASSERT_EQ(again.broadcasts.size(), 1u);
    EXPECT_EQ(again.broadcasts[0].topic, "devices:" + second);

    // Only the owner deletes; another member asking to delete leaves, and its topic closes on its sockets only.
    auto left = inTransaction(second, timeline, "delete_timeline", JSON::dictionary());
    ASSERT_EQ(code(left), "ok");
    ASSERT_EQ(left.closures.size(), 1u);
    EXPECT_EQ(left.closures[0].deviceIDs, std::vector<std::string>{second});
    EXPECT_EQ(*left.broadcasts[0].entry.stringValue("type"), "device_left_timeline_activity");
    EXPECT_EQ(*left.broadcasts[1].entry.stringValue("type"), "removed_from_timeline_activity");
    EXPECT_EQ(code(inTransaction(second, timeline, "get_activities", page(0))), "403");

    auto deleted = inTransaction(owner, timeline, "delete_timeline", JSON::dictionary());
    ASSERT_EQ(code(deleted), "ok");
    ASSERT_EQ(deleted.broadcasts.size(), 1u);
    EXPECT_EQ(deleted.broadcasts[0].topic, "devices:" + owner);
    EXPECT_EQ(deleted.closures[0].deviceIDs, std::nullopt);
    EXPECT_EQ(code(inTransaction(owner, timeline, "get_activities", page(0))), "410");
}

}  // namespace
}  // namespace quoril::Server
