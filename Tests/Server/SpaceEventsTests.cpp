// Membership, key rotation, link and space e-mail events over a real SQLite file.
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

std::string bytes(std::uint8_t seed, std::size_t size = 32) {
    return base64URLEncodedString(Data(size, seed));
}

JSON sealedKey(std::uint8_t id, const std::string& publicKeyID) {
    return JSON::dictionary({{"id", JSON(identifier(id))}, {"public_key_id", JSON(publicKeyID)}, {"encrypted_data", JSON(bytes(id, 80))}});
}

class SpaceEventsTest : public ::testing::Test {
protected:
    SpaceEventsTest() { open(); }

    // A restart opens the same file again.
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
        events = std::make_unique<SpaceEvents>(*storage, *sync, *spaces, now, "mail.test");
        logs = std::make_unique<ActivityLogs>(*storage, *sync, now);
        logs->setSpaceEvents(events.get());
    }

    std::string verifiedDevice(std::uint8_t seed, std::optional<std::string> account = std::nullopt) {
        std::string id = identifier(seed);
        storage->saveRegistration(DeviceRecord{id, "Desk", "blue.1", std::nullopt, Data(32, seed), Data(32, seed + 1), false, false, 1},
                                  ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
        storage->completeChallenge("challenge" + id);
        if (account) {
            storage->inTransaction([&] {
                ASSERT_TRUE(spaces->savePublicAccount(publicAccount(*account, "Account")));
                sync->attachDevice(*account, id);
            });
        }
        return id;
    }

    static JSON publicAccount(const std::string& id, const std::string& name, std::uint8_t keySeed = 60) {
        return JSON::dictionary({{"id", JSON(id)},
                                 {"name", JSON(name)},
                                 {"metadata", JSON::dictionary()},
                                 {"sealing_public_key", JSON(bytes(keySeed))},
                                 {"signing_public_key", JSON(bytes(keySeed + 1))},
                                 {"inserted_at", JSON("2023-11-14T22:13:20.000000Z")},
                                 {"generation", JSON(1)}});
    }

    // A timeline T(seed) with space S(seed+1) and its generation-0 key K(seed+2).
    void createTimeline(const std::string& device, std::uint8_t seed) {
        JSON payload = JSON::dictionary(
            {{"timeline", JSON::dictionary({{"id", JSON(identifier(seed))}})},
             {"space", JSON::dictionary({{"id", JSON(identifier(seed + 1))}, {"name", JSON("Trips")}, {"theme", JSON("blue")}})},
             {"public_key", JSON::dictionary({{"id", JSON(identifier(seed + 2))}, {"data", JSON(bytes(seed))}, {"generation", JSON(0)}})},
             {"encrypted_private_key", sealedKey(seed + 3, identifier(seed + 2))}});
        ASSERT_EQ(code(send(device, "devices:" + device, "create_timeline", payload)), "ok");
    }

    ActivityLogs::Outcome send(const std::string& device, const std::string& topic, const std::string& event,
                               const JSON& payload = JSON::dictionary()) {
        ActivityLogs::Outcome outcome;
        storage->inTransaction([&] { outcome = logs->handle(device, topic, event, payload); });
        return outcome;
    }

    std::optional<int> join(const std::string& device, const std::string& topic) {
        std::optional<int> refusal;
        storage->inTransaction([&] { refusal = logs->join(device, topic); });
        return refusal;
    }

    static std::string code(const ActivityLogs::Outcome& outcome) {
        if (*outcome.reply.stringValue("status") == "ok") return "ok";
        return std::to_string(outcome.reply.find("response")->intValue("code").value_or(-1));
    }

    // "topic type" of each broadcast, in order.
    static std::vector<std::string> entries(const ActivityLogs::Outcome& outcome) {
        std::vector<std::string> result;
        for (const auto& broadcast : outcome.broadcasts) {
            result.push_back(broadcast.topic + " " + *broadcast.entry.stringValue("type"));
        }
        return result;
    }

    static JSON grant(const std::string& member, JSON::Array keys) {
        return JSON::dictionary({{"id", JSON(member)}, {"encrypted_private_keys", JSON::array(std::move(keys))}});
    }

    static JSON removal(const std::string& device, const std::string& spaceID, std::int64_t generation,
                        std::uint8_t keySeed, JSON::Array keys) {
        return JSON::dictionary(
            {{"id", JSON(device)},
             {"next_public_key", JSON::dictionary({{"id", JSON(identifier(keySeed))},
                                                   {"space_id", JSON(spaceID)},
                                                   {"data", JSON(bytes(keySeed))},
                                                   {"generation", JSON(generation)}})},
             {"encrypted_private_keys", JSON::array(std::move(keys))}});
    }

    quoril::testing::TemporaryDirectory folder;
    std::unique_ptr<SQLiteServerStorage> storage;
    std::unique_ptr<SQLiteSyncStorage> sync;
    std::unique_ptr<SQLiteSpaceStorage> spaces;
    std::unique_ptr<SpaceEvents> events;
    std::unique_ptr<ActivityLogs> logs;
};

TEST_F(SpaceEventsTest, AddingAnAccountOrDeviceGivesItTheSpaceAndAddingAMemberAgainDeliversKeys) {
    std::string accountA = identifier(40), accountB = identifier(41);
    std::string a1 = verifiedDevice(1, accountA);
    std::string b1 = verifiedDevice(2, accountB);
    std::string guest = verifiedDevice(3);
    std::string stranger = verifiedDevice(4);
    createTimeline(a1, 10);
    createTimeline(a1, 20);
    createTimeline(guest, 30);
    std::string timeline = "timelines:" + identifier(10);
    JSON::Array keys{sealedKey(50, identifier(12))};

    struct Case {
        std::string sender, topic, event;
        JSON payload;
        std::string code;
        std::vector<std::string> entries;
    };
    for (const Case& c : std::vector<Case>{
             {a1, timeline, "add_account", grant(identifier(99), keys), "404", {}},      // unknown account
             {a1, timeline, "add_account", grant(accountB, {}), "400", {}},             // no keys
             {a1, timeline, "add_account", grant(accountB, {sealedKey(51, identifier(22))}), "403", {}},  // another space's key
             {a1, timeline, "add_account", JSON::dictionary({{"id", JSON(accountB)}}), "400", {}},
             {guest, "timelines:" + identifier(30), "add_account", grant(accountB, {sealedKey(52, identifier(32))}), "403", {}},
             {a1, timeline, "add_account", grant(accountB, keys), "ok",
              {timeline + " add_account_activity", "accounts:" + accountB + " create_timeline_activity"}},
             // Already a member: the keys are delivered to its log, the timeline's log stays as it is.
             {a1, timeline, "add_account", grant(accountB, {sealedKey(53, identifier(12))}), "ok",
              {"accounts:" + accountB + " create_timeline_activity"}},
             {a1, timeline, "add_device", grant(stranger, {}), "400", {}},
             {a1, timeline, "add_device", grant(identifier(98), keys), "404", {}},
             {a1, timeline, "add_device", grant(guest, keys), "ok",
              {timeline + " add_device_activity", "devices:" + guest + " create_timeline_activity"}},
             {b1, timeline, "add_device", grant(guest, {sealedKey(54, identifier(12))}), "ok",
              {"devices:" + guest + " create_timeline_activity"}},
         }) {
        auto outcome = send(c.sender, c.topic, c.event, c.payload);
        EXPECT_EQ(code(outcome), c.code) << c.event << " " << c.payload.encode();
        EXPECT_EQ(entries(outcome), c.entries) << c.event << " " << c.payload.encode();
    }

    // The added account is named by its stored public form, the delivered keys are exactly those sent.
    auto page = send(b1, timeline, "get_activities", JSON::dictionary({{"after_offset", JSON(0)}}));
    const JSON& added = page.reply.find("response")->arrayValue("activities")->front();
    EXPECT_EQ(*added.find("account"), publicAccount(accountB, "Account"));
    auto delivered = send(b1, "accounts:" + accountB, "get_activities", JSON::dictionary({{"after_offset", JSON(0)}}));
    const JSON::Array& accountLog = *delivered.reply.find("response")->arrayValue("activities");
    ASSERT_EQ(accountLog.size(), 2u);
    EXPECT_EQ(*accountLog[1].find("encrypted_private_keys"), JSON::array({sealedKey(53, identifier(12))}));
    EXPECT_EQ(*accountLog[1].find("timeline")->stringValue("id"), identifier(10));
    EXPECT_EQ(join(b1, timeline), std::nullopt);
    EXPECT_EQ(join(guest, timeline), std::nullopt);
}

TEST_F(SpaceEventsTest, RemovingADeviceRotatesToTheNextGenerationOnlyAndDeliversItToTheSendersAccount) {
    std::string account = identifier(40);
    std::string a1 = verifiedDevice(1, account);
    std::string a2 = verifiedDevice(2, account);
    std::string guest = verifiedDevice(3);
    std::string secondGuest = verifiedDevice(4);
    std::string stranger = verifiedDevice(5);
    createTimeline(a1, 10);
    createTimeline(a1, 20);
    std::string timeline = "timelines:" + identifier(10);
    std::string space = identifier(11);
    JSON::Array currentKey{sealedKey(50, identifier(12))};
    ASSERT_EQ(code(send(a1, timeline, "add_device", grant(guest, currentKey))), "ok");
    ASSERT_EQ(code(send(a1, timeline, "add_device", grant(secondGuest, currentKey))), "ok");
    auto rotated = [&](std::uint8_t next) { return JSON::Array{sealedKey(next + 1, identifier(next)), sealedKey(next + 2, identifier(12))}; };

    struct Case {
        std::string sender;
        JSON payload;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {a1, JSON::dictionary({{"id", JSON(guest)}}), "400"},
             {a1, removal(guest, space, 1, 70, {}), "400"},
             {a1, removal(guest, identifier(21), 1, 70, rotated(70)), "403"},  // another timeline's space
             {a1, removal(guest, space, 2, 70, rotated(70)), "422"},           // skips a generation
             {a1, removal(guest, space, 0, 70, rotated(70)), "422"},           // the stored generation
             {a1, removal(guest, space, 1, 12, rotated(70)), "422"},           // the id of a stored key
             {a1, removal(stranger, space, 1, 70, rotated(70)), "404"},        // not a member
             {a1, removal(guest, space, 1, 70, {sealedKey(71, identifier(22))}), "403"},
             {secondGuest, removal(guest, space, 1, 70, rotated(70)), "403"},  // a guest removes no other guest
         }) {
        auto outcome = send(c.sender, timeline, "remove_device", c.payload);
        EXPECT_EQ(code(outcome), c.code) << c.payload.encode();
        EXPECT_TRUE(outcome.broadcasts.empty());
    }

    auto removed = send(a1, timeline, "remove_device", removal(guest, space, 1, 70, rotated(70)));
    ASSERT_EQ(code(removed), "ok");
    EXPECT_EQ(entries(removed), (std::vector<std::string>{timeline + " remove_device_activity",
                                                           "devices:" + guest + " removed_from_timeline_activity",
                                                           "accounts:" + account + " create_timeline_activity"}));
    const JSON& next = *removed.broadcasts[0].entry.find("next_public_key");
    EXPECT_EQ(next, JSON::dictionary({{"id", JSON(identifier(70))}, {"space_id", JSON(space)}, {"data", JSON(bytes(70))}, {"generation", JSON(1)}}));
    const JSON& delivery = removed.broadcasts[2].entry;
    EXPECT_EQ(*delivery.find("encrypted_private_keys"), JSON::array(rotated(70)));
    EXPECT_EQ(delivery.find("timeline")->find("space")->arrayValue("public_keys")->size(), 2u);
    ASSERT_EQ(removed.closures.size(), 1u);
    EXPECT_EQ(removed.closures[0].topic, timeline);
    EXPECT_EQ(removed.closures[0].deviceIDs, std::vector<std::string>{guest});

    // Nothing of it is lost on restart; the removed device is out, a replay finds no such member.
    open();
    EXPECT_EQ(join(guest, timeline), 403);
    EXPECT_EQ(code(send(a1, timeline, "remove_device", removal(guest, space, 1, 70, rotated(70)))), "404");

    // Two rotations made at once both name generation 2: the second is refused, and its maker, having
    // pulled the first, rotates again on top of it.
    EXPECT_EQ(code(send(a1, timeline, "remove_device", removal(secondGuest, space, 2, 80, rotated(80)))), "ok");
    EXPECT_EQ(code(send(a2, timeline, "add_device", grant(secondGuest, {sealedKey(90, identifier(80))}))), "ok");
    EXPECT_EQ(code(send(a2, timeline, "remove_device", removal(secondGuest, space, 2, 85, rotated(85)))), "422");
    EXPECT_EQ(code(send(a2, timeline, "remove_device", removal(secondGuest, space, 3, 85, rotated(85)))), "ok");
    JSON stored;
    storage->inTransaction([&] { stored = *sync->space(space); });
    std::vector<std::int64_t> generations;
    for (const JSON& key : *stored.arrayValue("public_keys")) generations.push_back(*key.intValue("generation"));
    EXPECT_EQ(generations, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST_F(SpaceEventsTest, AnAccountRemovesOnlyItsOwnDevicesAndARemovedDeviceIsServedNothing) {
    std::string account = identifier(40), other = identifier(41);
    std::string a1 = verifiedDevice(1, account);
    std::string a2 = verifiedDevice(2, account);
    std::string b1 = verifiedDevice(3, other);
    createTimeline(a1, 10);
    std::string accountTopic = "accounts:" + account;

    struct Case {
        JSON payload;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {JSON::dictionary(), "400"},
             {JSON::dictionary({{"id", JSON("not an id")}}), "400"},
             {JSON::dictionary({{"id", JSON(b1)}}), "404"},  // another account's device
             {JSON::dictionary({{"id", JSON(identifier(99))}}), "404"},
         }) {
        EXPECT_EQ(code(send(a1, accountTopic, "remove_device", c.payload)), c.code) << c.payload.encode();
    }
    auto removed = send(a1, accountTopic, "remove_device", JSON::dictionary({{"id", JSON(a2)}}));
    ASSERT_EQ(code(removed), "ok");
    EXPECT_EQ(entries(removed), std::vector<std::string>{accountTopic + " remove_device_activity"});
    EXPECT_EQ(*removed.broadcasts[0].entry.stringValue("device_id"), a2);
    std::vector<std::string> closed;
    for (const auto& closure : removed.closures) {
        closed.push_back(closure.topic);
        EXPECT_EQ(closure.deviceIDs, std::vector<std::string>{a2});
    }
    EXPECT_EQ(closed, (std::vector<std::string>{accountTopic, "devices:" + a2, "timelines:" + identifier(10)}));

    // Its sockets still open are refused everywhere; a replay finds nothing to remove.
    for (const std::string& topic : {accountTopic, "devices:" + a2, "timelines:" + identifier(10)}) {
        EXPECT_EQ(join(a2, topic), 403) << topic;
    }
    EXPECT_EQ(code(send(a2, "devices:" + a2, "get_activities", JSON::dictionary({{"after_offset", JSON(0)}}))), "403");
    EXPECT_EQ(code(send(a1, accountTopic, "remove_device", JSON::dictionary({{"id", JSON(a2)}}))), "404");
    EXPECT_TRUE(storage->device(a2)->removed);
    EXPECT_EQ(join(a1, accountTopic), std::nullopt);
}

TEST_F(SpaceEventsTest, ALinkSealsKeysOfItsOwnSpaceAndNamesTheSocketsDeviceAsCreator) {
    std::string account = identifier(40);
    std::string a1 = verifiedDevice(1, account);
    createTimeline(a1, 10);
    createTimeline(a1, 20);
    std::string timeline = "timelines:" + identifier(10);
    auto link = [&](std::string target, JSON::Array keys, JSON extra = JSON::dictionary()) {
        JSON payload = JSON::dictionary(
            {{"id", JSON(identifier(70))},
             {"keypair", JSON::dictionary({{"public_key", JSON(bytes(71))}, {"encrypted_private_key", JSON(bytes(72, 72))}})},
             {"symmetric_key", JSON::dictionary({{"encrypted_data", JSON(bytes(73, 80))}, {"target_public_key_id", JSON(target)}})},
             {"encrypted_space_private_keys", JSON::array(std::move(keys))},
             {"encrypted_metadata", JSON(bytes(74, 60))}});
        for (const auto& [key, value] : *extra.dictionaryValue()) payload.set(key, value);
        return payload;
    };
    JSON::Array ownKeys{sealedKey(75, identifier(12))};

    struct Case {
        JSON payload;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {link(identifier(22), ownKeys), "403"},                         // the target key of another space
             {link(identifier(12), {sealedKey(76, identifier(22))}), "403"},  // a sealed key of another space
             {link(identifier(12), {}), "400"},
             {link(identifier(12), ownKeys, JSON::dictionary({{"keypair", JSON::dictionary({{"public_key", JSON(bytes(71, 31))}})}})), "400"},
             {link(identifier(12), ownKeys, JSON::dictionary({{"symmetric_key", JSON("x")}})), "400"},
         }) {
        auto outcome = send(a1, timeline, "create_timeline_link", c.payload);
        EXPECT_EQ(code(outcome), c.code) << c.payload.encode();
        EXPECT_TRUE(outcome.broadcasts.empty());
    }

    // Creator members in the payload are not the server's to take.
    JSON forged = link(identifier(12), ownKeys,
                       JSON::dictionary({{"created_by_device_id", JSON(identifier(99))}, {"created_by_account_id", JSON(identifier(98))}}));
    auto created = send(a1, timeline, "create_timeline_link", forged);
    ASSERT_EQ(code(created), "ok");
    ASSERT_EQ(entries(created), std::vector<std::string>{timeline + " create_timeline_link_activity"});
    const JSON& entry = created.broadcasts[0].entry;
    EXPECT_EQ(*entry.find("timeline_link"),
              JSON::dictionary({{"id", JSON(identifier(70))},
                                {"generation", JSON(1)},
                                {"keypair", JSON::dictionary({{"public_key", JSON(bytes(71))}, {"encrypted_private_key", JSON(bytes(72, 72))}})},
                                {"timeline_id", JSON(identifier(10))},
                                {"expires_at", JSON()},
                                {"encrypted_metadata", JSON(bytes(74, 60))}}));
    EXPECT_EQ(*entry.stringValue("encrypted_link_key"), bytes(73, 80));
    EXPECT_EQ(*entry.stringValue("target_public_key_id"), identifier(12));
    std::optional<TimelineLinkRecord> stored;
    storage->inTransaction([&] { stored = spaces->timelineLink(identifier(70)); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->createdByDeviceID, a1);
    EXPECT_EQ(stored->createdByAccountID, account);
    EXPECT_EQ(stored->encryptedSpacePrivateKeys, JSON::array(ownKeys));

    EXPECT_EQ(code(send(a1, timeline, "create_timeline_link", forged)), "1000");
}

TEST_F(SpaceEventsTest, SpaceEmailAddressesComeGoAndChangeWithTheSpacesGeneration) {
    std::string a1 = verifiedDevice(1, identifier(40));
    createTimeline(a1, 10);
    std::string timeline = "timelines:" + identifier(10);
    struct Case {
        std::string event;
        std::string code;
        std::optional<std::int64_t> generation;  // of the update_space entry, when one is made
        bool hasAddress;
    };
    std::optional<std::string> previous;
    for (const Case& c : std::vector<Case>{
             {"regenerate_space_email", "ok", std::nullopt, false},  // nothing to change is no failure
             {"remove_space_email", "ok", std::nullopt, false},
             {"create_space_email", "ok", 2, true},
             {"create_space_email", "1000", std::nullopt, true},
             {"regenerate_space_email", "ok", 3, true},
             {"remove_space_email", "ok", 4, false},
         }) {
        auto outcome = send(a1, timeline, c.event);
        EXPECT_EQ(code(outcome), c.code) << c.event;
        ASSERT_EQ(outcome.broadcasts.size(), c.generation ? 1u : 0u) << c.event;
        if (!c.generation) continue;
        const JSON& space = *outcome.broadcasts[0].entry.find("space");
        EXPECT_EQ(*outcome.broadcasts[0].entry.stringValue("type"), "update_space_activity");
        EXPECT_EQ(space.intValue("generation"), c.generation) << c.event;
        const std::string* address = space.stringValue("email_address");
        ASSERT_EQ(address != nullptr, c.hasAddress) << c.event;
        if (!address) continue;
        EXPECT_TRUE(address->ends_with("@mail.test")) << *address;
        EXPECT_EQ(address->size(), 32 + std::string("@mail.test").size());
        EXPECT_NE(std::optional<std::string>(*address), previous);
        previous = *address;
    }
    // The space's own update still checks the generation the e-mail changes moved on.
    JSON update = JSON::dictionary({{"id", JSON(identifier(11))}, {"generation", JSON(3)}, {"name", JSON("N")}, {"theme", JSON("red")}});
    EXPECT_EQ(code(send(a1, timeline, "update_space", update)), "422");
    update.set("generation", JSON(4));
    EXPECT_EQ(code(send(a1, timeline, "update_space", update)), "ok");
}

TEST_F(SpaceEventsTest, AnOwnerWhoLeavesLetsTheOthersDeleteAndTheLastToLeaveEndsTheTimeline) {
    std::string accountA = identifier(40), accountB = identifier(41);
    std::string a1 = verifiedDevice(1, accountA);
    std::string b1 = verifiedDevice(2, accountB);
    std::string guest = verifiedDevice(3);
    std::string timeline = "timelines:" + identifier(10);
    JSON::Array keys{sealedKey(50, identifier(12))};
    struct Step {
        std::string sender, event;
        std::string code;
        std::vector<std::string> entries;
    };
    // Owned by A; B and the guest are members.
    createTimeline(a1, 10);
    ASSERT_EQ(code(send(a1, timeline, "add_account", grant(accountB, keys))), "ok");
    ASSERT_EQ(code(send(a1, timeline, "add_device", grant(guest, keys))), "ok");
    for (const Step& step : std::vector<Step>{
             // Not the owner: its delete is its leave.
             {b1, "delete_timeline", "ok",
              {timeline + " account_left_timeline_activity", "accounts:" + accountB + " removed_from_timeline_activity"}},
             {a1, "leave_timeline", "ok",
              {timeline + " account_left_timeline_activity", "accounts:" + accountA + " removed_from_timeline_activity"}},
             // Without an owner, any member deletes.
             {guest, "delete_timeline", "ok", {"devices:" + guest + " delete_timeline_activity"}},
         }) {
        auto outcome = send(step.sender, timeline, step.event);
        EXPECT_EQ(code(outcome), step.code) << step.event;
        EXPECT_EQ(entries(outcome), step.entries) << step.event;
    }
    EXPECT_EQ(join(guest, timeline), 410);

    // A device-only creator owns its timeline; when the last member leaves, the timeline ends.
    createTimeline(guest, 20);
    std::string guestTimeline = "timelines:" + identifier(20);
    ASSERT_EQ(code(send(guest, guestTimeline, "add_account", grant(accountB, {sealedKey(51, identifier(22))}))), "403");
    ASSERT_EQ(code(send(guest, guestTimeline, "leave_timeline")), "ok");
    EXPECT_EQ(join(guest, guestTimeline), 410);
}

TEST_F(SpaceEventsTest, AnAccountsPublicKeysNeverChange) {
    std::string account = identifier(40);
    storage->inTransaction([&] {
        ASSERT_TRUE(spaces->savePublicAccount(publicAccount(account, "First")));
        EXPECT_TRUE(spaces->savePublicAccount(publicAccount(account, "Renamed")));
        EXPECT_FALSE(spaces->savePublicAccount(publicAccount(account, "Other keys", 80)));
        JSON withoutKeys = publicAccount(account, "No keys");
        withoutKeys.removeValue("signing_public_key");
        EXPECT_FALSE(spaces->savePublicAccount(withoutKeys));
    });
    std::optional<JSON> stored;
    storage->inTransaction([&] { stored = spaces->publicAccount(account); });
    EXPECT_EQ(stored, publicAccount(account, "Renamed"));
}

}  // namespace
}  // namespace quoril::Server
