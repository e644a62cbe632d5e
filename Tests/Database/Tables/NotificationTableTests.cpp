#include "Database/Tables/NotificationTable.hpp"
#include "Database/DatabaseTestSupport.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::Notification;
using Models::NotificationType;

Notification added(std::string_view notificationID, std::string_view itemID, std::int64_t time) {
    return Notification{id(notificationID),
                        NotificationType{Models::AddItemToSpaceNotification{1, id("ZGV2"), std::nullopt, id(itemID),
                                                                            id("c3BhY2U")}},
                        date(time)};
}

Notification updated(std::string_view notificationID, std::string_view itemID, std::int64_t time) {
    Models::UpdateAttachmentNotification payload{{1, id("ZGV2"), std::nullopt, id(itemID), id("YXR0")}};
    return Notification{id(notificationID), NotificationType{payload}, date(time)};
}

Notification unknown(std::string_view notificationID, JSON json, std::int64_t time) {
    return Notification{id(notificationID), NotificationType{NotificationType::Unknown{std::move(json)}}, date(time)};
}

class NotificationTableTests : public DatabaseFixture {
protected:
    void SetUp() override { NotificationTable::createTableAndIndexes(*database); }
};

TEST_F(NotificationTableTests, ReadsByItemNewestFirstAndDeletesEveryKindOfTheItem) {
    const auto first = added("bjE", "aXRlbQ", 1'000);
    const auto second = updated("bjI", "aXRlbQ", 3'000);
    const auto other = added("bjM", "b3RoZXI", 2'000);
    const auto withoutItem = unknown("bjQ", JSON::dictionary({{"type", "news"}, {"title", "hello"}}), 4'000);
    for (const auto& notification : {first, second, other, withoutItem}) NotificationTable::insert(notification, *database);

    EXPECT_EQ(NotificationTable::getAll(*database), (std::vector{withoutItem, second, other, first}));
    EXPECT_EQ(NotificationTable::getAllForItemID(id("aXRlbQ"), *database), (std::vector{second, first}));
    NotificationTable::deleteAllWithItemID(id("aXRlbQ"), *database);
    EXPECT_EQ(NotificationTable::getAll(*database), (std::vector{withoutItem, other}));
    NotificationTable::deleteAllWithItemID(id("bm9uZQ"), *database);
    EXPECT_EQ(NotificationTable::getAll(*database).size(), 2u);
}

TEST_F(NotificationTableTests, UpsertReplacesWhateverWasStoredAndABadTypeFailsTheRead) {
    NotificationTable::upsert(added("bjE", "aXRlbQ", 1'000), *database);
    const auto replacement = updated("bjE", "b3RoZXI", 500);
    NotificationTable::upsert(replacement, *database);
    EXPECT_EQ(NotificationTable::getAll(*database), std::vector{replacement});

    database->execute("INSERT INTO notifications VALUES ('bjk', '{\"type\": \"add_item_to_space\"}', "
                      "'2024-01-01T00:00:00.000000Z');");
    EXPECT_ANY_THROW(NotificationTable::getAll(*database));
    EXPECT_EQ(NotificationTable::getForID(replacement.id, *database), replacement);
}

}  // namespace
}  // namespace quoril::Database
