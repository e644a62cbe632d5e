#include "Database/Tables/CurrentUserTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::CurrentUser;

Models::CurrentDevice device(std::string_view deviceID, std::string name = "Office") {
    return Models::CurrentDevice{id(deviceID),
                                 std::move(name),
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Data(32, 0x01), Data(32, 0x11)),
                                 Models::KeyPair(Data(32, 0x02), Data(64, 0x12)),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

Models::AccountEncryptedMetadata secrets(std::string prompt) {
    auto metadata = Models::AccountEncryptedMetadata::empty();
    metadata.setCustomSystemPrompt(std::move(prompt));
    return metadata;
}

Models::CurrentAccount account(std::string_view accountID, std::int64_t generation, std::string name = "Ada") {
    return Models::CurrentAccount{
        .id = id(accountID),
        .activityOffset = 0,
        .name = std::move(name),
        .salt = std::nullopt,
        .shareCode = std::nullopt,
        .sealingKeyPair = Models::KeyPair(Data(32, 0x03), Data(32, 0x13)),
        .signingKeyPair = Models::KeyPair(Data(32, 0x04), Data(64, 0x14)),
        .metadata = Models::AccountMetadata::empty(),
        .encryptedMetadata = secrets("prompt-secret"),
        .devices = {},
        .emails = {},
        .generation = generation,
        .createdAt = date(1'700'000'000'000'000),
        .updatedAt = date(1'700'000'000'000'001),
        .timelineID = std::nullopt,
        .compareBase = Models::CurrentAccount::CompareBase{"Ada", Models::AccountMetadata::empty(),
                                                           secrets("base-secret")},
    };
}

class CurrentUserTableTests : public DatabaseFixture {
protected:
    void SetUp() override { CurrentUserTable::createTableAndIndexes(*database); }
};

TEST_F(CurrentUserTableTests, AnEmptyTableHasNoUser) {
    EXPECT_EQ(CurrentUserTable::get(*database), std::nullopt);
    EXPECT_TRUE(CurrentUserTable::getAll(*database).empty());
    EXPECT_TRUE(CurrentUserTable::getAllIDs(*database).empty());
    EXPECT_NO_THROW(CurrentUserTable::createTableAndIndexes(*database)) << "creating it twice is harmless";
}

TEST_F(CurrentUserTableTests, AccountCredentialsAndKeysAreSealedWhileTheStatementsStillSeeIdentityAndGeneration) {
    auto user = CurrentUser::account(account("YWNjb3VudA", 7), device("ZGV2aWNl"));
    CurrentUserTable::insert(user, *database);

    auto stored = raw("SELECT account, json_extract(account, '$.id') AS account_id, "
                      "json_extract(account, '$.generation') AS generation, "
                      "json_type(account, '$.encrypted_metadata') AS metadata_type FROM current_user;")
                      .front();
    const auto text = SQLite::value<std::string>(stored, "account");
    EXPECT_EQ(text.find("prompt-secret"), std::string::npos);
    EXPECT_EQ(text.find("base-secret"), std::string::npos);
    EXPECT_EQ(SQLite::value<std::string>(stored, "account_id"), "YWNjb3VudA");
    EXPECT_EQ(SQLite::value<std::int64_t>(stored, "generation"), 7);
    EXPECT_EQ(SQLite::value<std::string>(stored, "metadata_type"), "text");

    EXPECT_EQ(CurrentUserTable::get(*database), user);
    EXPECT_EQ(CurrentUserTable::getAllIDs(*database), std::vector<Identifier>{id("YWNjb3VudA")});
    EXPECT_EQ(CurrentUserTable::getForID(id("YWNjb3VudA"), *database), user);
    EXPECT_EQ(CurrentUserTable::getForID(id("ZGV2aWNl"), *database), std::nullopt)
        << "an account user is known by the account's identifier";
    EXPECT_EQ(CurrentUserTable::getForIDs({id("ZGV2aWNl"), id("YWNjb3VudA")}, *database), std::vector{user});
    EXPECT_TRUE(CurrentUserTable::getForIDs({}, *database).empty());
}

TEST_F(CurrentUserTableTests, RowsWrittenBeforeSealingStillRead) {
    auto user = CurrentUser::account(account("YWNjb3VudA", 7), device("ZGV2aWNl"));
    database->write("INSERT INTO current_user (id, device, account) VALUES (:id, :device, :account);",
                    {{"id", SQLite::sqliteValue(CurrentUserTable::rowID())},
                     {"device", SQLite::sqliteValue(user.device().toJSON().encode())},
                     {"account", SQLite::sqliteValue(user.account()->toJSON().encode())}});
    EXPECT_EQ(CurrentUserTable::get(*database), user);
}

TEST_F(CurrentUserTableTests, UpsertMovesOnlyForwardForTheSameDeviceAndAccount) {
    const auto deviceOnly = CurrentUser::device(device("ZGV2aWNl"));
    const auto renamedDevice = CurrentUser::device(device("ZGV2aWNl", "Renamed"));
    const auto otherDevice = CurrentUser::device(device("b3RoZXI"));
    auto accountAt = [](std::int64_t generation, std::string name = "Ada") {
        return CurrentUser::account(account("YWNjb3VudA", generation, std::move(name)), device("ZGV2aWNl"));
    };
    const auto otherAccount = CurrentUser::account(account("YmJiYg", 9), device("ZGV2aWNl"));
    struct Case {
        const char* name;
        std::optional<CurrentUser> stored;
        CurrentUser incoming;
        bool replaces;
    };
    const std::vector<Case> cases{
        {"empty table", std::nullopt, deviceOnly, true},
        {"device-only, same device", deviceOnly, renamedDevice, true},
        {"device-only, now with an account", deviceOnly, accountAt(1), true},
        {"device-only, another device", deviceOnly, otherDevice, false},
        {"account, lower generation", accountAt(5), accountAt(4, "Old"), false},
        {"account, equal generation", accountAt(5), accountAt(5, "Same"), true},
        {"account, higher generation", accountAt(5), accountAt(6, "New"), true},
        {"account, device-only incoming", accountAt(5), deviceOnly, false},
        {"account, another account", accountAt(5), otherAccount, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CurrentUserTable::deleteUser(*database);
        if (testCase.stored) CurrentUserTable::insert(*testCase.stored, *database);
        EXPECT_NO_THROW(CurrentUserTable::upsert(testCase.incoming, *database));
        EXPECT_EQ(CurrentUserTable::get(*database), testCase.replaces ? testCase.incoming : *testCase.stored);
    }
}

TEST_F(CurrentUserTableTests, InsertRefusesASecondUserAndDeletesMatchTheUser) {
    const auto user = CurrentUser::device(device("ZGV2aWNl"));
    CurrentUserTable::insert(user, *database);
    EXPECT_THROW(CurrentUserTable::insert(CurrentUser::device(device("b3RoZXI")), *database), SQLite::SQLiteError);
    EXPECT_EQ(CurrentUserTable::getAllIDs(*database), std::vector<Identifier>{id("ZGV2aWNl")});

    CurrentUserTable::deleteWithID(id("b3RoZXI"), *database);
    EXPECT_EQ(CurrentUserTable::get(*database), user);
    CurrentUserTable::deleteWithID(id("ZGV2aWNl"), *database);
    EXPECT_EQ(CurrentUserTable::get(*database), std::nullopt);
}

}  // namespace
}  // namespace quoril::Database
