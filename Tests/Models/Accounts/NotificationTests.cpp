#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Accounts/Notification.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

const JSON addItemObject = parse(R"({"id":"bm90aWY","type":"add_item_to_space","inserted_at":"2024-03-05T07:08:09.123456Z",
    "version":2,"acting_device_id":"ZGV2aWNl","acting_account_id":"YWNjdA","space_id":"c3BhY2U","item_id":"aXRlbQ",
    "extra":{"kept":true}})");

const JSON updateAttachmentObject = parse(R"({"id":"bm90aWY","type":"update_attachment",
    "inserted_at":"2024-03-05T07:08:09.123456Z","deleted_at":null,"version":1,"acting_device_id":"ZGV2aWNl",
    "item_id":"aXRlbQ","attachment_id":"YXR0"})");

Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

TEST(RemoteNotification, ChecksCommonMembersInOrderAndKeepsTheObject) {
    RemoteNotification remote(addItemObject);
    EXPECT_EQ(remote.id(), id("bm90aWY"));
    EXPECT_EQ(remote.type(), "add_item_to_space");
    EXPECT_EQ(remote.insertedAt(), dateAt(1709622489123456));
    EXPECT_EQ(remote.deletedAt(), std::nullopt);
    EXPECT_EQ(remote.json(), addItemObject);
    EXPECT_EQ(RemoteNotification(with(addItemObject, "deleted_at", "yesterday")).deletedAt(), std::nullopt);
    EXPECT_EQ(RemoteNotification(with(addItemObject, "deleted_at", "2024-03-06T00:00:00.000000Z")).deletedAt(),
              dateAt(1709683200000000));

    struct Case {
        JSON object;
        JSONCodingError::Case errorCase;
        std::string key;
    };
    const Case cases[] = {
        {with(addItemObject, "id", 12), JSONCodingError::Case::missingValue, "id"},
        {with(addItemObject, "id", "a*b"), JSONCodingError::Case::invalidValue, "id"},
        {with(with(addItemObject, "id", "a*b"), "type", std::nullopt), JSONCodingError::Case::invalidValue, "id"},
        {with(addItemObject, "type", JSON()), JSONCodingError::Case::missingValue, "type"},
        {with(addItemObject, "inserted_at", "2024-03-05T07:08:09Z"), JSONCodingError::Case::invalidValue, "inserted_at"},
        {with(addItemObject, "inserted_at", std::nullopt), JSONCodingError::Case::missingValue, "inserted_at"},
    };
    for (const Case& bad : cases) {
        auto error = thrownError<JSONCodingError>([&] { RemoteNotification{bad.object}; });
        ASSERT_TRUE(error) << bad.object.encode();
        EXPECT_EQ(error->errorCase(), bad.errorCase);
        EXPECT_EQ(error->key(), bad.key);
    }
    for (const JSON& notObject : {JSON::array(), JSON("text")}) {
        auto error = thrownError<RemoteNotification::DecodingError>([&] { RemoteNotification{notObject}; });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), JSONDocumentErrorCase::invalidJSON);
    }
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { RemoteNotification::fromJSON(JSON::array()); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
}

TEST(RemoteNotification, SettersRewriteTheObject) {
    RemoteNotification remote(addItemObject);
    remote.setDeletedAt(dateAt(5));
    EXPECT_EQ(*remote.json().find("deleted_at"), "1970-01-01T00:00:00.000005Z");
    remote.setDeletedAt(std::nullopt);
    ASSERT_NE(remote.json().find("deleted_at"), nullptr);
    EXPECT_TRUE(remote.json().find("deleted_at")->isNull());
    remote.setID(id("bmV3"));
    remote.setInsertedAt(dateAt(7));
    EXPECT_EQ(RemoteNotification(remote.json()), remote);
    EXPECT_EQ(RemoteNotification::fromJSON(remote.toJSON()), remote);
}

TEST(Notification, ReadsKnownAndUnknownTypesFromTheServerObject) {
    Notification added = Notification::fromRemote(RemoteNotification(addItemObject));
    EXPECT_EQ(added.type, (NotificationType{AddItemToSpaceNotification{2, id("ZGV2aWNl"), id("YWNjdA"), id("aXRlbQ"),
                                                                       id("c3BhY2U")}}));
    EXPECT_EQ(added.createdAt, dateAt(1709622489123456));
    EXPECT_TRUE(added.isKnownType());
    EXPECT_EQ(added.spaceID(), id("c3BhY2U"));

    Notification updated = Notification::fromRemote(RemoteNotification(updateAttachmentObject));
    EXPECT_EQ(updated.actingAccountID(), std::nullopt);
    EXPECT_EQ(updated.itemID(), id("aXRlbQ"));
    EXPECT_EQ(updated.spaceID(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<UpdateAttachmentNotification>(updated.type.value));

    JSON created = with(updateAttachmentObject, "type", "create_attachment");
    EXPECT_TRUE(std::holds_alternative<CreateAttachmentNotification>(
        Notification::fromRemote(RemoteNotification(created)).type.value));
    EXPECT_NE(NotificationType::fromJSON(created), NotificationType::fromJSON(updateAttachmentObject));

    JSON future = with(addItemObject, "type", "mention");
    Notification unknown = Notification::fromRemote(RemoteNotification(future));
    EXPECT_EQ(unknown.type, NotificationType{NotificationType::Unknown{future}});
    EXPECT_FALSE(unknown.isKnownType());
    EXPECT_EQ(unknown.actingDeviceID(), std::nullopt);
    EXPECT_EQ(unknown.itemID(), std::nullopt);
    EXPECT_EQ(unknown.spaceID(), std::nullopt);
}

TEST(Notification, PayloadErrorsSurfaceOnlyWhenTheTypeIsRead) {
    RemoteNotification remote(with(updateAttachmentObject, "attachment_id", std::nullopt));
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { Notification::fromRemote(remote); }),
                                DecodingError::Case::keyNotFound));
    RemoteNotification badAccount(with(addItemObject, "acting_account_id", "a*b"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { Notification::fromRemote(badAccount); }), "a*b"));
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([] { NotificationType::fromJSON(JSON::dictionary({{"version", 1}})); }),
        DecodingError::Case::keyNotFound));
}

TEST(Notification, CodedFormRoundTripsAndLeavesAbsentAccountOut) {
    for (const JSON& object : {addItemObject, updateAttachmentObject, with(addItemObject, "type", "mention")}) {
        Notification notification = Notification::fromRemote(RemoteNotification(object));
        // The type alone is what the database stores.
        EXPECT_EQ(NotificationType::fromJSON(JSON::decode(notification.type.toJSON().encode())), notification.type);
        if (!notification.isKnownType()) continue;
        JSON coded = notification.toJSON();
        EXPECT_EQ(Notification::fromJSON(JSON::decode(coded.encode())), notification) << coded.encode();
    }
    EXPECT_EQ(Notification::fromRemote(RemoteNotification(updateAttachmentObject)).toJSON().encode(),
              R"({"acting_device_id":"ZGV2aWNl","attachment_id":"YXR0","created_at":"2024-03-05T07:08:09.123456Z",)"
              R"("id":"bm90aWY","item_id":"aXRlbQ","type":"update_attachment","version":1})");

    NotificationType broken{NotificationType::Unknown{JSON("text")}};
    auto error = thrownError<JSON::Error>([&] { broken.toJSON(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->debugDescription(), "Expected JSON dictionary");
}

}  // namespace
}  // namespace quoril::Models
