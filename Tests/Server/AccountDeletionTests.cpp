#include "Server/AccountDeletion.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SpaceEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quoril::Server {
namespace {

std::string identifier(std::uint8_t seed) {
    return base64URLEncodedString(Data(16, seed));
}

JSON createTimelinePayload(std::uint8_t seed) {
    return JSON::dictionary(
        {{"timeline", JSON::dictionary({{"id", JSON(identifier(seed))}})},
         {"space",
          JSON::dictionary({{"id", JSON(identifier(seed + 1))}, {"name", JSON("Trips")}, {"theme", JSON("blue")}})},
         {"public_key",
          JSON::dictionary({{"id", JSON(identifier(seed + 2))}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
         {"encrypted_private_key", JSON::dictionary({{"id", JSON(identifier(seed + 3))},
                                                     {"public_key_id", JSON(identifier(seed + 2))},
                                                     {"encrypted_data", JSON("BBBB")}})}});
}

class AccountDeletionTest : public ::testing::Test {
protected:
    AccountDeletionTest() { logs.setSpaceEvents(&spaceEvents); }

    std::string device(std::uint8_t seed, const std::string& account) {
        std::string id = identifier(seed);
        storage.saveRegistration(
            DeviceRecord{id, "Desk", "blue.1", std::nullopt, Data(32, 1), Data(32, 2), false, false, 1},
            ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
        storage.completeChallenge("challenge" + id);
        storage.inTransaction([&] { sync.attachDevice(account, id); });
        return id;
    }
    ActivityLogs::Outcome handle(const std::string& deviceID, const std::string& topic, const std::string& event,
                                 const JSON& payload = JSON::dictionary()) {
        ActivityLogs::Outcome outcome;
        storage.inTransaction([&] { outcome = logs.handle(deviceID, topic, event, payload); });
        return outcome;
    }
    static std::string code(const ActivityLogs::Outcome& outcome) {
        if (outcome.reply.stringValue("status") && *outcome.reply.stringValue("status") == "ok") return "ok";
        return std::to_string(outcome.reply.find("response")->intValue("code").value_or(-1));
    }
    std::string timeline(const std::string& deviceID, std::uint8_t seed) {
        EXPECT_EQ(code(handle(deviceID, "devices:" + deviceID, "create_timeline", createTimelinePayload(seed))), "ok");
        return identifier(seed);
    }

    quoril::testing::TemporaryDirectory folder;
    SQLiteServerStorage storage{(folder.path() / "server.db").string()};
    SQLiteSyncStorage sync{storage};
    std::function<Date()> now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
    SQLiteSpaceStorage spaces{storage};
    SpaceEvents spaceEvents{storage, sync, spaces, now};
    ActivityLogs logs{storage, sync, now};
    const std::string account = identifier(100);
    const std::string friendAccount = identifier(101);
    const Principal leaving{Principal::Kind::account, account};
    const Principal staying{Principal::Kind::account, identifier(101)};
};

TEST_F(AccountDeletionTest, TheAccountLeavesEveryTimelineAndItsDevicesAreCutOff) {
    const auto laptop = device(1, account);
    const auto phone = device(2, account);
    const auto friendDevice = device(3, friendAccount);
    const auto alone = timeline(laptop, 10);
    const auto shared = timeline(laptop, 20);
    const auto friends = timeline(friendDevice, 30);
    storage.inTransaction([&] {
        sync.addMember(shared, staying);
        sync.addMember(friends, leaving);
    });
    ASSERT_EQ(logs.join(phone, "accounts:" + account), std::nullopt);

    // Another account's device cannot delete this one.
    EXPECT_EQ(code(handle(friendDevice, "accounts:" + account, "delete_account")), "403");
    const auto deleted = handle(phone, "accounts:" + account, "delete_account");
    ASSERT_EQ(code(deleted), "ok");

    EXPECT_EQ(sync.isAccountDeleted(account), true);
    EXPECT_TRUE(sync.timelinesOf(leaving).empty());
    // Alone: deleted. Owned with a friend: the friend stays, nobody owns it. The friend's: the friend's still.
    EXPECT_TRUE(sync.timeline(alone)->deleted);
    EXPECT_FALSE(sync.timeline(shared)->deleted);
    EXPECT_NE(sync.timeline(shared)->owner, leaving);
    EXPECT_EQ(sync.members(shared), std::vector<Principal>{staying});
    EXPECT_EQ(sync.timeline(friends)->owner, staying);
    // A timeline left without its owner may be deleted by the members that stay.
    EXPECT_EQ(code(handle(friendDevice, "timelines:" + shared, "delete_timeline")), "ok");
    std::vector<std::string> leftTopics;
    for (const auto& broadcast : deleted.broadcasts) {
        EXPECT_EQ(*broadcast.entry.stringValue("type"), "account_left_timeline_activity");
        EXPECT_EQ(*broadcast.entry.stringValue("account_id"), account);
        leftTopics.push_back(broadcast.topic);
    }
    std::sort(leftTopics.begin(), leftTopics.end());
    std::vector<std::string> expected{"timelines:" + alone, "timelines:" + shared, "timelines:" + friends};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftTopics, expected);
    std::vector<std::string> devices = deleted.disconnectedDevices;
    std::sort(devices.begin(), devices.end());
    std::vector<std::string> accountDevices{laptop, phone};
    std::sort(accountDevices.begin(), accountDevices.end());
    EXPECT_EQ(devices, accountDevices);

    // Gone for its devices: a repeated delete and a join answer 404, and their sockets are refused.
    EXPECT_EQ(code(handle(laptop, "accounts:" + account, "delete_account")), "404");
    EXPECT_EQ(logs.join(laptop, "accounts:" + account), 404);
    EXPECT_EQ(logs.join(friendDevice, "accounts:" + account), 403);
    EXPECT_TRUE(logs.refusesSocket(laptop));
    EXPECT_TRUE(logs.refusesSocket(phone));
    EXPECT_FALSE(logs.refusesSocket(friendDevice));
}

}  // namespace
}  // namespace quoril::Server
