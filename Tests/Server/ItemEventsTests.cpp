#include "Server/ActivityLogs.hpp"
#include "Server/ItemEvents.hpp"
#include "Server/SQLiteItemStorage.hpp"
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

constexpr const char* timestampText = "2024-05-01T10:00:00.000000Z";

// The logs with the item events over a real SQLite file, reopened by open() as a restarted server would.
class ItemEventsTest : public ::testing::Test {
protected:
    ItemEventsTest() { open(); }

    void open() {
        logs.reset();
        spaceEvents.reset();
        spaces.reset();
        events.reset();
        items.reset();
        sync.reset();
        storage.reset();
        storage = std::make_unique<SQLiteServerStorage>((folder.path() / "server.db").string());
        sync = std::make_unique<SQLiteSyncStorage>(*storage);
        items = std::make_unique<SQLiteItemStorage>(*storage);
        auto now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
        events = std::make_unique<ItemEvents>(*sync, *items, now);
        logs = std::make_unique<ActivityLogs>(*storage, *sync, now, events.get());
        spaces = std::make_unique<SQLiteSpaceStorage>(*storage);
        spaceEvents = std::make_unique<SpaceEvents>(*storage, *sync, *spaces, now);
        logs->setSpaceEvents(spaceEvents.get());
    }

    std::string verifiedDevice(std::uint8_t seed) {
        std::string id = identifier(seed);
        storage->saveRegistration(
            DeviceRecord{id, "Desk", "blue.1", std::nullopt, Data(32, 1), Data(32, 2), false, false, 1},
            ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
        storage->completeChallenge("challenge" + id);
        return id;
    }

    ActivityLogs::Outcome send(const std::string& device, const std::string& topic, const std::string& event,
                               const JSON& payload) {
        ActivityLogs::Outcome outcome;
        storage->inTransaction([&] { outcome = logs->handle(device, topic, event, payload); });
        return outcome;
    }

    // A timeline `seed`, its space `seed + 1` and the space's public key `seed + 2`, owned by the device's principal.
    void createTimeline(const std::string& device, std::uint8_t seed) {
        JSON payload = JSON::dictionary(
            {{"timeline", JSON::dictionary({{"id", JSON(identifier(seed))}})},
             {"space",
              JSON::dictionary({{"id", JSON(identifier(seed + 1))}, {"name", JSON("Trips")}, {"theme", JSON("blue")}})},
             {"public_key",
              JSON::dictionary({{"id", JSON(identifier(seed + 2))}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
             {"encrypted_private_key", JSON::dictionary({{"id", JSON(identifier(seed + 3))},
                                                         {"public_key_id", JSON(identifier(seed + 2))},
                                                         {"encrypted_data", JSON("BBBB")}})}});
        ASSERT_EQ(code(send(device, "devices:" + device, "create_timeline", payload)), "ok");
    }

    // An add of the member with the space's key `keySeed` sealed for it.
    static JSON memberKeys(const std::string& member, std::uint8_t keySeed) {
        JSON key = JSON::dictionary({{"id", JSON(identifier(keySeed + 100))},
                                     {"public_key_id", JSON(identifier(keySeed))},
                                     {"encrypted_data", JSON("CCCC")}});
        return JSON::dictionary({{"id", JSON(member)}, {"encrypted_private_keys", JSON::array({key})}});
    }

    static JSON createItem(const std::string& id) {
        return JSON::dictionary({{"id", JSON(id)},
                                 {"encrypted_name", JSON("SXRlbQ")},
                                 {"local_inserted_at", JSON(timestampText)},
                                 {"encrypted_metadata", JSON("c2VhbGVk")}});
    }

    static JSON updateItem(const std::string& id, std::int64_t generation) {
        return JSON::dictionary({{"id", JSON(id)},
                                 {"encrypted_name", JSON("SXRlbQ")},
                                 {"generation", JSON(generation)},
                                 {"encrypted_metadata", JSON("bmV3ZXI")}});
    }

    // The attachment form the clients send: the creators are whatever the sender claims.
    static JSON attachment(const std::string& id, const std::string& item, std::int64_t generation,
                           const std::string& claimedDevice = identifier(200)) {
        return JSON::dictionary({{"id", JSON(id)},
                                 {"item_id", JSON(item)},
                                 {"created_by_device_id", JSON(claimedDevice)},
                                 {"created_by_account_id", JSON(identifier(201))},
                                 {"generation", JSON(generation)},
                                 {"encrypted_key", JSON("a2V5")},
                                 {"metadata", JSON::dictionary({{"kind", JSON("file")}})},
                                 {"encrypted_metadata", JSON("bWV0YQ")},
                                 {"inserted_at", JSON(timestampText)},
                                 {"updated_at", JSON(timestampText)},
                                 {"links", JSON::array()},
                                 {"file", JSON::dictionary({{"attachment_id", JSON(id)},
                                                            {"mime", JSON("image/png")},
                                                            {"size", JSON(10)},
                                                            {"state", JSON("incomplete")},
                                                            {"chunk_count", JSON(1)},
                                                            {"max_chunk_byte_size", JSON(4194304)},
                                                            {"stream_header", JSON("aGVhZGVy")},
                                                            {"updated_at", JSON(timestampText)}})}});
    }

    static JSON addItem(const std::string& item, const std::string& space, const std::string& key) {
        return JSON::dictionary({{"item_id", JSON(item)},
                                 {"space_id", JSON(space)},
                                 {"target_public_key_id", JSON(key)},
                                 {"encrypted_item_key", JSON("aXRlbWtleQ")},
                                 {"metadata", JSON::dictionary({{"days", JSON::array({JSON("2024-05-01")})}})}});
    }

    static JSON itemMetadata(const std::string& item, const std::string& space, const std::string& key,
                             std::int64_t generation,
                             JSON metadata = JSON::dictionary({{"reactions", JSON::array()}})) {
        return JSON::dictionary({{"item_id", JSON(item)},
                                 {"space_id", JSON(space)},
                                 {"target_public_key_id", JSON(key)},
                                 {"metadata", std::move(metadata)},
                                 {"generation", JSON(generation)}});
    }

    static std::string code(const ActivityLogs::Outcome& outcome) {
        if (outcome.reply.stringValue("status") && *outcome.reply.stringValue("status") == "ok") return "ok";
        return std::to_string(outcome.reply.find("response")->intValue("code").value_or(-1));
    }

    static std::vector<std::string> broadcasts(const ActivityLogs::Outcome& outcome) {
        std::vector<std::string> sent;
        for (const auto& broadcast : outcome.broadcasts) {
            sent.push_back(broadcast.topic + " " + *broadcast.entry.stringValue("type"));
        }
        return sent;
    }

    std::vector<JSON> timelineLog(const std::string& device, const std::string& timelineID) {
        auto outcome = send(device, "timelines:" + timelineID, "get_activities",
                            JSON::dictionary({{"after_offset", JSON(0)}, {"limit", JSON(100)}}));
        return *outcome.reply.find("response")->arrayValue("activities");
    }

    quoril::testing::TemporaryDirectory folder;
    std::unique_ptr<SQLiteServerStorage> storage;
    std::unique_ptr<SQLiteSyncStorage> sync;
    std::unique_ptr<SQLiteItemStorage> items;
    std::unique_ptr<ItemEvents> events;
    std::unique_ptr<SQLiteSpaceStorage> spaces;
    std::unique_ptr<SpaceEvents> spaceEvents;
    std::unique_ptr<ActivityLogs> logs;
};

TEST_F(ItemEventsTest, RepliesLogEntriesAndBroadcastsOfEachEvent) {
    const std::string owner = verifiedDevice(1);
    const std::string member = verifiedDevice(2);    // a device-only member of the first timeline
    const std::string stranger = verifiedDevice(3);  // member of nothing
    storage->inTransaction([&] { sync->attachDevice(identifier(40), owner); });
    createTimeline(owner, 10);  // space 11, key 12
    createTimeline(owner, 20);  // space 21, key 22
    const std::string timeline = identifier(10);
    const std::string space = identifier(11);
    const std::string key = identifier(12);
    ASSERT_EQ(code(send(owner, "timelines:" + timeline, "add_device",
                        memberKeys(member, 12))),
              "ok");

    const std::string item = identifier(60);
    const std::string file = identifier(70);
    const std::string onT = "timelines:" + timeline;
    const std::string onOwner = "devices:" + owner;
    const std::string onMember = "devices:" + member;
    JSON shortTime = createItem(identifier(61));
    shortTime.set("local_inserted_at", JSON("2024-05-01T10:00:00Z"));
    JSON noFileFields = attachment(identifier(71), item, 0);
    noFileFields.set("file", JSON::dictionary({{"attachment_id", JSON(identifier(71))}}));
    JSON badLink = attachment(identifier(72), item, 0);
    badLink.set("links", JSON::array({JSON::dictionary({{"type", JSON("attachment")}, {"item_id", JSON(item)}})}));
    JSON movedAttachment = attachment(file, identifier(61), 2);
    JSON noItemKey = addItem(item, space, key);
    noItemKey.removeValue("encrypted_item_key");

    struct Step {
        std::string sender;
        std::string topic;
        std::string event;
        JSON payload;
        std::string code;
        std::vector<std::string> broadcasts;
        bool restartBefore = false;
    };
    const std::vector<Step> steps{
        {owner, onOwner, "create_item", createItem(item), "ok", {}},  // in no space yet: no log reads it
        {owner, onOwner, "create_item", createItem(item), "1000", {}},
        {owner,
         onOwner,
         "create_item",
         JSON::dictionary({{"id", JSON("short")}, {"local_inserted_at", JSON(timestampText)}}),
         "400",
         {}},
        {owner, onOwner, "create_item", shortTime, "400", {}},
        {stranger, "devices:" + stranger, "update_item", updateItem(item, 1), "404", {}},
        {owner, onOwner, "update_item", updateItem(item, 1), "ok", {}},
        {owner, onOwner, "update_item", updateItem(item, 1), "422", {}},  // a replay after a lost reply
        {owner, onOwner, "update_item", JSON::dictionary({{"id", JSON(item)}, {"generation", JSON("2")}}), "400", {}},
        {owner, onOwner, "create_attachment", attachment(file, item, 0), "ok", {}},
        {owner, onOwner, "create_attachment", attachment(file, item, 0), "1000", {}},
        {owner, onOwner, "create_attachment", noFileFields, "400", {}},
        {owner, onOwner, "create_attachment", badLink, "400", {}},
        {owner, onOwner, "create_attachment", attachment(identifier(73), identifier(99), 0), "404", {}},
        {stranger, "devices:" + stranger, "create_attachment", attachment(identifier(74), item, 0), "404", {}},
        {owner, onT, "add_item_to_space", addItem(item, identifier(21), key), "403", {}},    // another timeline's space
        {owner, onT, "add_item_to_space", addItem(item, space, identifier(22)), "400", {}},  // another space's key
        {owner, onT, "add_item_to_space", noItemKey, "400", {}},
        {owner, onT, "add_item_to_space", addItem(identifier(99), space, key), "404", {}},
        {stranger, onT, "add_item_to_space", addItem(item, space, key), "403", {}},
        {owner,
         onT,
         "add_item_to_space",
         addItem(item, space, key),
         "ok",
         {onT + " add_item_to_space_activity", onT + " create_attachment_activity"}},
        {owner, onT, "add_item_to_space", addItem(item, space, key), "1000", {}, true},
        // The member reaches the item through the space.
        {member, onMember, "update_item", updateItem(item, 2), "ok", {onT + " update_item_activity"}},
        {member, onMember, "update_attachment", attachment(file, item, 1), "ok", {onT + " update_attachment_activity"}},
        {member, onMember, "update_attachment", attachment(file, item, 1), "422", {}},
        {member, onMember, "update_attachment", movedAttachment, "409", {}},
        {stranger, "devices:" + stranger, "update_attachment", attachment(file, item, 2), "404", {}},
        {member,
         onT,
         "update_item_in_space_metadata",
         itemMetadata(item, space, key, 1),
         "ok",
         {onT + " update_item_in_space_metadata_activity"}},
        {member, onT, "update_item_in_space_metadata", itemMetadata(item, space, key, 1), "422", {}},
        {member, onT, "update_item_in_space_metadata", itemMetadata(item, space, key, 2, JSON::array()), "400", {}},
        {member, onT, "update_item_in_space_metadata", itemMetadata(item, identifier(21), key, 2), "403", {}},
        {member,
         onT,
         "remove_item_from_space",
         JSON::dictionary({{"id", JSON(item)}, {"space_id", JSON(identifier(21))}}),
         "403",
         {}},
        {member,
         onT,
         "remove_item_from_space",
         JSON::dictionary({{"id", JSON(item)}, {"space_id", JSON(space)}}),
         "ok",
         {onT + " remove_item_from_space_activity"}},
        {member,
         onT,
         "remove_item_from_space",
         JSON::dictionary({{"id", JSON(item)}, {"space_id", JSON(space)}}),
         "404",
         {}},
        {member, onT, "update_item_in_space_metadata", itemMetadata(item, space, key, 2), "404", {}},
        // Out of the space, only its creator reaches the item, and its changes go to no log.
        {member, onMember, "update_item", updateItem(item, 3), "404", {}},
        {owner, onOwner, "update_item", updateItem(item, 3), "ok", {}},
    };
    for (const Step& step : steps) {
        if (step.restartBefore) open();
        auto outcome = send(step.sender, step.topic, step.event, step.payload);
        EXPECT_EQ(code(outcome), step.code) << step.event << " " << step.payload.encode();
        EXPECT_EQ(broadcasts(outcome), step.broadcasts) << step.event << " " << step.payload.encode();
    }

    // The timeline's log holds every accepted change once, at consecutive offsets after add_device.
    std::vector<std::string> types;
    std::int64_t offset = 0;
    for (const JSON& entry : timelineLog(owner, timeline)) {
        EXPECT_EQ(entry.intValue("offset"), ++offset);
        types.push_back(*entry.stringValue("type"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"add_device_activity", "add_item_to_space_activity",
                                               "create_attachment_activity", "update_item_activity",
                                               "update_attachment_activity", "update_item_in_space_metadata_activity",
                                               "remove_item_from_space_activity"}));
}

TEST_F(ItemEventsTest, EntriesCarryTheServersRecordsWithTheSenderAsCreator) {
    const std::string owner = verifiedDevice(1);
    const std::string ownersOtherDevice = verifiedDevice(4);
    const std::string member = verifiedDevice(2);
    const std::string account = identifier(40);
    storage->inTransaction([&] {
        sync->attachDevice(account, owner);
        sync->attachDevice(account, ownersOtherDevice);
    });
    createTimeline(owner, 10);
    const std::string timeline = identifier(10);
    const std::string space = identifier(11);
    const std::string key = identifier(12);
    ASSERT_EQ(code(send(owner, "timelines:" + timeline, "add_device",
                        memberKeys(member, 12))),
              "ok");
    const std::string item = identifier(60);
    const std::string file = identifier(70);
    const std::string onOwner = "devices:" + owner;
    ASSERT_EQ(code(send(owner, onOwner, "create_item", createItem(item))), "ok");
    // The payload claims another device and account and a generation of its own: none of it is kept.
    JSON claimed = attachment(file, item, 7, member);
    claimed.set("notify_other_devices_on_this_account", JSON(true));
    ASSERT_EQ(code(send(owner, onOwner, "create_attachment", claimed)), "ok");

    auto added = send(owner, "timelines:" + timeline, "add_item_to_space", addItem(item, space, key));
    ASSERT_EQ(added.broadcasts.size(), 2u);
    const JSON& itemEntry = added.broadcasts[0].entry;
    EXPECT_EQ(*itemEntry.stringValue("timeline_id"), timeline);
    EXPECT_EQ(*itemEntry.stringValue("space_id"), space);
    EXPECT_EQ(*itemEntry.stringValue("encrypted_item_key"), "aXRlbWtleQ");
    EXPECT_EQ(*itemEntry.stringValue("target_public_key_id"), key);
    EXPECT_EQ(itemEntry.intValue("item_in_space_generation"), 1);
    EXPECT_EQ(*itemEntry.stringValue("item_in_space_inserted_at"), "2023-11-14T22:13:20.000000Z");
    EXPECT_EQ(*itemEntry.find("item_in_space_metadata"), *addItem(item, space, key).find("metadata"));
    EXPECT_EQ(*itemEntry.find("item"), JSON::dictionary({{"id", JSON(item)},
                                                         {"created_by_device_id", JSON(owner)},
                                                         {"created_by_account_id", JSON(account)},
                                                         {"generation", JSON(1)},
                                                         {"encrypted_metadata", JSON("c2VhbGVk")},
                                                         {"inserted_at", JSON("2023-11-14T22:13:20.000000Z")}}));
    JSON expected = attachment(file, item, 1, owner);
    expected.set("created_by_account_id", JSON(account));
    EXPECT_EQ(*added.broadcasts[1].entry.find("attachment"), expected);

    // The account's other device reaches what the account made; an update keeps the creators and names the updater.
    ASSERT_EQ(code(send(ownersOtherDevice, "devices:" + ownersOtherDevice, "update_item", updateItem(item, 1))), "ok");
    JSON changed = attachment(file, item, 1, member);
    changed.set("inserted_at", JSON("2025-01-01T00:00:00.000000Z"));
    changed.set("skip_notifications", JSON(true));
    auto updated = send(member, "devices:" + member, "update_attachment", changed);
    ASSERT_EQ(code(updated), "ok");
    ASSERT_EQ(updated.broadcasts.size(), 1u);
    const JSON& updateEntry = updated.broadcasts[0].entry;
    EXPECT_EQ(*updateEntry.stringValue("updated_by_device_id"), member);
    EXPECT_EQ(updateEntry.find("updated_by_account_id"), nullptr);  // a device-only user has no account
    expected.set("generation", JSON(2));
    EXPECT_EQ(*updateEntry.find("attachment"), expected);
}

}  // namespace
}  // namespace quoril::Server
