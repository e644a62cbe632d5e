#include "Models/ModelTestSupport.hpp"
#include "Models/IncomingActivities/Activity.hpp"
#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quoril::Models {
namespace {

using namespace Testing;

Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

const char* const insertedText = "2024-03-05T07:08:09.123456Z";
const Date inserted = dateAt(1709622489123456);

const JSON deviceObject = parse(
    R"({"id":"ZGV2aWNl","name":"Office","color":"teal.1","sealing_public_key":"AQI","signing_public_key":"AwQ"})");
const JSON notificationObject = parse(R"({"id":"bm90aWY","type":"add_item_to_space",
    "inserted_at":"2024-03-05T07:08:09.123456Z","version":1,"acting_device_id":"ZGV2aWNl","space_id":"c3BhY2U",
    "item_id":"aXRlbQ"})");

// An entry of a log: the common members, the log key and the payload's members.
JSON entry(std::string_view type, std::string_view logKey, std::string_view logID,
           std::initializer_list<std::pair<std::string_view, JSON>> payload) {
    JSON object = JSON::dictionary({{"id", "ZW50cnk"}, {"type", type}, {"offset", 12}, {"inserted_at", insertedText}});
    object.set(logKey, logID);
    for (const auto& [key, value] : payload) object.set(key, value);
    return object;
}

JSON accountEntry(std::string_view type, std::initializer_list<std::pair<std::string_view, JSON>> payload) {
    return entry(type, "account_id", "YWNjb3VudA", payload);
}

JSON deviceEntry(std::string_view type, std::initializer_list<std::pair<std::string_view, JSON>> payload) {
    return entry(type, "device_id", "ZGV2aWNl", payload);
}

JSON timelineEntry(std::string_view type, std::initializer_list<std::pair<std::string_view, JSON>> payload) {
    return entry(type, "timeline_id", "dGltZWxpbmU", payload);
}

std::string idText(const std::optional<Identifier>& identifier) {
    return identifier ? identifier->base64URLEncodedString() : "none";
}

// ---- Account log

TEST(AccountActivity, ReadsEveryCaseAndWritesItBack) {
    AccountActivity removal = AccountActivity::fromWire(accountEntry("remove_device_activity", {{"device_id", "b3RoZXI"}}));
    EXPECT_EQ(removal.id, id("ZW50cnk"));
    EXPECT_EQ(removal.offset, 12);
    EXPECT_EQ(removal.accountID, id("YWNjb3VudA"));
    EXPECT_EQ(removal.insertedAt, inserted);
    EXPECT_EQ(removal.deletedAt, std::nullopt);
    EXPECT_FALSE(removal.isProcessed);
    EXPECT_EQ(removal.type, AccountActivityType{AccountActivity::RemoveDevice{id("b3RoZXI")}});
    EXPECT_EQ(removal.type.description(), "remove_device_activity");

    const JSON cases[] = {
        accountEntry("add_device_activity", {{"device", deviceObject}}),
        accountEntry("create_notification_activity", {{"notification", notificationObject}}),
        accountEntry("delete_timeline_activity", {{"timeline_id", "dGltZWxpbmU"}, {"device_id", "ignored!"}}),
        accountEntry("remove_device_activity", {{"device_id", "b3RoZXI"}}),
        accountEntry("removed_from_timeline_activity", {{"timeline_id", "dGltZWxpbmU"}, {"is_processed", true}}),
    };
    for (const JSON& object : cases) {
        AccountActivity activity = AccountActivity::fromWire(object);
        JSON written = activity.json();
        EXPECT_EQ(written.find("deleted_at"), nullptr);
        EXPECT_NE(written.find("is_processed"), nullptr);
        EXPECT_EQ(AccountActivity::fromWire(written), activity) << object.encode();
        EXPECT_EQ(*written.find("type"), activity.type.description());
    }
    EXPECT_TRUE(AccountActivity::fromWire(cases[4]).isProcessed);
}

TEST(AccountActivity, ChecksCommonMembersBeforeTheTypeAndThePayloadLast) {
    JSON good = accountEntry("delete_timeline_activity", {{"timeline_id", "dGltZWxpbmU"}});
    auto unsupported = [](const JSON& object) {
        return thrownError<RemoteCodingError>([&] { AccountActivity::fromWire(object); });
    };
    EXPECT_EQ(unsupported(with(good, "type", "update_device_activity")),
              RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, "update_device_activity"));
    EXPECT_EQ(unsupported(with(good, "type", "Delete_timeline_activity")),
              RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, "Delete_timeline_activity"));

    struct Case {
        JSON object;
        DecodingError::Case errorCase;
    };
    const Case cases[] = {
        {with(with(good, "type", "nope"), "offset", std::nullopt), DecodingError::Case::keyNotFound},
        {with(with(good, "type", std::nullopt), "id", std::nullopt), DecodingError::Case::keyNotFound},
        {with(good, "offset", "12"), DecodingError::Case::typeMismatch},
        {with(good, "account_id", JSON()), DecodingError::Case::valueNotFound},
        {with(good, "is_processed", "yes"), DecodingError::Case::typeMismatch},
        {with(good, "deleted_at", "yesterday"), DecodingError::Case::typeMismatch},
        {with(good, "timeline_id", std::nullopt), DecodingError::Case::keyNotFound},
    };
    for (const Case& bad : cases)
        EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { AccountActivity::fromWire(bad.object); }),
                                    bad.errorCase))
            << bad.object.encode();
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      AccountActivity::fromWire(with(good, "timeline_id", "a*b"));
                                  }),
                                  "a*b"));

    AccountActivity kept = AccountActivity::fromWire(with(good, "is_processed", JSON()));
    EXPECT_FALSE(kept.isProcessed);
    EXPECT_EQ(AccountActivity::fromWire(with(good, "deleted_at", insertedText)).deletedAt, inserted);
    // The written offset is a number that reads back as the same integer.
    EXPECT_EQ(AccountActivity::fromWire(with(good, "offset", 12.0)).offset, 12);
}

TEST(AccountActivity, SupportedTypesStartAsTheSevenWireTypes) {
    auto types = AccountActivity::supportedTypes();
    EXPECT_EQ(types->size(), 7u);
    EXPECT_TRUE(types->contains("remove_device_activity"));
    EXPECT_FALSE(types->contains("update_device_activity"));
}

// ---- Device log

TEST(DeviceActivity, ReadsLenientlyAndWritesTheKeysItReads) {
    DeviceActivity updated = DeviceActivity::fromWire(deviceEntry("update_device_activity", {{"device", deviceObject}}));
    EXPECT_EQ(updated.deviceID, id("ZGV2aWNl"));
    EXPECT_EQ(updated.type.description(), "update_device_activity");
    EXPECT_EQ(DeviceActivity::fromWire(updated.json()), updated);
    EXPECT_EQ(*updated.json().find("offset"), 12);
    EXPECT_EQ(updated.json().find("deleted_at"), nullptr);

    for (const JSON& flag : {JSON(), JSON("true"), JSON(1)})
        EXPECT_FALSE(DeviceActivity::fromWire(with(updated.json(), "is_processed", flag)).isProcessed);
    EXPECT_EQ(DeviceActivity::fromWire(with(updated.json(), "offset", 12.0)).offset, 12);
    EXPECT_EQ(DeviceActivity::fromWire(with(updated.json(), "deleted_at", "2024-03-05T07:08:09Z")).deletedAt, std::nullopt);

    DeviceActivity notified =
        DeviceActivity::fromWire(deviceEntry("create_notification_activity", {{"notification", notificationObject}}));
    EXPECT_EQ(DeviceActivity::fromWire(notified.json()), notified);
}

TEST(DeviceActivity, ChecksMembersThenIdentifiersWithTheLogKeyLast) {
    const RemoteCodingError common = RemoteCodingError::invalidJSONObjectForType("DeviceActivity");
    JSON good = deviceEntry("delete_timeline_activity", {{"timeline_id", "dGltZWxpbmU"}});
    auto codingError = [](const JSON& object) {
        return thrownError<RemoteCodingError>([&] { DeviceActivity::fromWire(object); });
    };
    EXPECT_EQ(codingError(with(good, "offset", "12")), common);
    EXPECT_EQ(codingError(with(good, "inserted_at", "2024-03-05T07:08:09Z")), common);
    EXPECT_EQ(codingError(with(good, "type", "add_device_activity")),
              RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, "add_device_activity"));
    EXPECT_EQ(codingError(deviceEntry("create_notification_activity", {{"notification", JSON::array()}})),
              RemoteCodingError::invalidJSONObjectForType("create_notification_activity"));
    // A missing payload member wins over a malformed "id"; a malformed "id" wins over a malformed "device_id".
    EXPECT_EQ(codingError(with(with(good, "timeline_id", std::nullopt), "id", "a*b")),
              RemoteCodingError::invalidJSONObjectForType("delete_timeline_activity"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { DeviceActivity::fromWire(with(with(good, "id", "a*b"), "device_id", "c*d")); }),
        "a*b"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { DeviceActivity::fromWire(with(good, "timeline_id", "t*t")); }), "t*t"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { DeviceActivity::fromWire(with(good, "device_id", "c*d")); }), "c*d"));

    auto types = DeviceActivity::supportedTypes();
    EXPECT_EQ(types->size(), 5u);
    EXPECT_TRUE(types->contains("update_device_activity"));
    EXPECT_FALSE(types->contains("add_device_activity"));
}

TEST(ActivityReaders, ANumericIconNameIsAMismatchOnlyInTheAccountLog) {
    JSON device = with(deviceObject, "icon_name", 7);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] {
                                    AccountActivity::fromWire(accountEntry("add_device_activity", {{"device", device}}));
                                }),
                                DecodingError::Case::typeMismatch));
    DeviceActivity updated = DeviceActivity::fromWire(deviceEntry("update_device_activity", {{"device", device}}));
    EXPECT_EQ(std::get<DeviceActivity::UpdateDevice>(updated.type.value).device.iconName, std::nullopt);
}

// ---- Timeline log

const JSON itemObject = parse(R"({"id":"aXRlbQ","created_by_device_id":"ZGV2aWNl","encrypted_name":"SXRlbQ",
    "encrypted_metadata":"AQI","generation":3,"inserted_at":"2024-03-05T07:08:09.123456Z"})");
const JSON accountObject = parse(R"({"id":"YWNjb3VudA","name":"Ann","metadata":{"version":1},"sealing_public_key":"AQ",
    "signing_public_key":"Ag","inserted_at":"2024-03-05T07:08:09.123456Z","generation":2})");
const JSON attachmentObject = parse(R"({"id":"YXR0","item_id":"aXRlbQ","created_by_device_id":"ZGV2aWNl",
    "generation":2,"encrypted_key":"AQI","metadata":{"version":1,"type":"file"},"encrypted_metadata":"AwQ",
    "inserted_at":"2024-03-05T07:08:09.123456Z","updated_at":"2024-03-05T07:08:09.123456Z"})");
const JSON spaceObject = parse(R"({"id":"c3BhY2U","generation":1,"name":"Home","theme":"green.1"})");
const JSON timelineObject = parse(R"({"id":"dGltZWxpbmU","activity_offset":4,"space":{"id":"c3BhY2U","generation":1,
    "name":"Home","theme":"green.1"}})");
const JSON linkObject = parse(R"({"id":"bGluaw","generation":1,"keypair":{"public_key":"AQ","encrypted_private_key":"Ag"},
    "timeline_id":"dGltZWxpbmU"})");
const JSON publicKeyObject = parse(R"({"id":"a2V5","space_id":"c3BhY2U","data":"CQk","generation":4})");
const JSON itemWithAttachmentsObject =
    with(with(itemObject, "encrypted_name", std::nullopt), "attachments", JSON::array({attachmentObject}));

// One entry of every timeline wire type, in the order of the table.
std::vector<JSON> everyTimelineEntry() {
    return {
        timelineEntry("account_left_timeline_activity", {{"account_id", "YWNjb3VudA"}}),
        timelineEntry("add_account_activity", {{"account", accountObject}}),
        timelineEntry("add_device_activity", {{"device", deviceObject}}),
        timelineEntry("add_item_to_space_activity",
                      {{"item", itemObject}, {"space_id", "c3BhY2U"}, {"encrypted_item_key", "CAg"},
                       {"target_public_key_id", "a2V5"}, {"item_in_space_generation", 2},
                       {"item_in_space_metadata", parse(R"({"version":1})")},
                       {"item_in_space_inserted_at", "2024-03-06T00:00:00.000000Z"}}),
        timelineEntry("create_attachment_activity", {{"attachment", attachmentObject}}),
        timelineEntry("create_timeline_link_activity",
                      {{"timeline_link", linkObject}, {"encrypted_link_key", "CQ"}, {"target_public_key_id", "a2V5"}}),
        timelineEntry("delete_attachment_activity", {{"attachment_id", "YXR0"}}),
        timelineEntry("device_left_timeline_activity", {{"device_id", "ZGV2aWNl"}}),
        timelineEntry("remove_account_activity", {{"account_id", "YWNjb3VudA"}, {"next_public_key", publicKeyObject}}),
        timelineEntry("remove_device_activity", {{"device_id", "ZGV2aWNl"}, {"next_public_key", publicKeyObject}}),
        timelineEntry("remove_item_from_space_activity", {{"space_id", "c3BhY2U"}, {"item_id", "aXRlbQ"}}),
        timelineEntry("tick_item_activity", {{"item", itemWithAttachmentsObject}, {"space_id", "c3BhY2U"},
                                             {"encrypted_item_key", "CAg"}, {"target_public_key_id", "a2V5"}}),
        timelineEntry("update_account_activity", {{"account", accountObject}}),
        timelineEntry("update_attachment_activity",
                      {{"attachment", attachmentObject}, {"updated_by_device_id", "ZGV2aWNl"}, {"deleted_at", insertedText}}),
        timelineEntry("update_item_activity", {{"item", itemObject}, {"is_processed", true}}),
        timelineEntry("update_item_in_space_metadata_activity",
                      {{"item_id", "aXRlbQ"}, {"space_id", "c3BhY2U"}, {"target_public_key_id", "a2V5"},
                       {"item_in_space_generation", 5}, {"item_in_space_metadata", parse(R"({"version":2})")},
                       {"item_in_space_inserted_at", insertedText}}),
        timelineEntry("update_space_activity", {{"space", spaceObject}}),
        timelineEntry("update_timeline_activity", {{"timeline", timelineObject}}),
        timelineEntry("update_timeline_link_activity", {{"timeline_link", linkObject}}),
    };
}

TEST(TimelineActivity, ReadsEveryWireTypeAndWritesItBack) {
    std::vector<JSON> entries = everyTimelineEntry();
    ASSERT_EQ(entries.size(), TimelineActivityType::wireTypes.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        TimelineActivity activity = TimelineActivity::fromWire(entries[index]);
        EXPECT_EQ(activity.type.value.index(), index) << entries[index].encode();
        EXPECT_EQ(activity.timelineID, id("dGltZWxpbmU"));
        EXPECT_EQ(TimelineActivity::fromWire(activity.json()), activity) << activity.json().encode();
        EXPECT_EQ(*activity.json().find("type"), TimelineActivityType::wireTypes[index]);
        Activity envelope = Activity::fromWire(entries[index]);
        ASSERT_TRUE(std::holds_alternative<TimelineActivity>(envelope.value())) << entries[index].encode();
        EXPECT_EQ(envelope.timelineID(), id("dGltZWxpbmU"));
        EXPECT_EQ(envelope.accountID(), std::nullopt);
        EXPECT_EQ(envelope.description().find("AQI"), std::string::npos);
    }
    TimelineActivity added = TimelineActivity::fromWire(entries[3]);
    const auto& payload = std::get<TimelineActivity::AddItemToSpace>(added.type.value);
    EXPECT_EQ(payload.itemMembership, (RemoteItemMembership{id("c3BhY2U"), id("aXRlbQ"), 2, parse(R"({"version":1})"),
                                                            dateAt(1709683200000000)}));
    EXPECT_EQ(payload.encryptedItemKey, (Data{8, 8}));
    EXPECT_TRUE(TimelineActivity::fromWire(entries[14]).isProcessed);
    EXPECT_EQ(TimelineActivity::fromWire(entries[13]).deletedAt, inserted);
    EXPECT_EQ(TimelineActivity::fromWire(entries[15]).type.description(), "update_item_in_space_metadata");
    EXPECT_EQ(TimelineActivity::fromWire(entries[11]).type.description(), "tick_item_activity");

    EXPECT_EQ(Activity::fromWire(entries[3]).description(), "addItemToSpace(itemID: aXRlbQ, spaceID: c3BhY2U)");
    EXPECT_EQ(Activity::fromWire(entries[10]).description(), "removeItemFromSpace(itemID: aXRlbQ, spaceID: c3BhY2U)");
    EXPECT_EQ(Activity::fromWire(entries[9]).description(), "removeDevice(id: ZW50cnk, deviceID: ZGV2aWNl)");
    EXPECT_EQ(Activity::fromWire(entries[15]).description(),
              "updateItemInSpaceMetadata(id: ZW50cnk, itemID: aXRlbQ, spaceID: c3BhY2U)");

    auto types = TimelineActivity::supportedTypes();
    EXPECT_EQ(types->size(), 19u);
    EXPECT_TRUE(types->contains("tick_item_activity"));
    EXPECT_FALSE(types->contains("update_device_activity"));
}

TEST(TimelineActivity, FillsTheMembershipOfAnAddedItemFromDefaults) {
    JSON bare = timelineEntry("add_item_to_space_activity", {{"item", itemObject}, {"space_id", "c3BhY2U"},
                                                              {"encrypted_item_key", "CAg"}, {"target_public_key_id", "a2V5"},
                                                              {"item_in_space_metadata", JSON::array()}});
    TimelineActivity activity = TimelineActivity::fromWire(bare);
    const auto& payload = std::get<TimelineActivity::AddItemToSpace>(activity.type.value);
    EXPECT_EQ(payload.itemMembership, (RemoteItemMembership{id("c3BhY2U"), id("aXRlbQ"), 0, std::nullopt, inserted}));
    JSON written = activity.json();
    EXPECT_EQ(written.find("item_in_space_metadata"), nullptr);
    EXPECT_EQ(TimelineActivity::fromWire(written), activity);
}

TEST(TimelineActivity, ChecksPayloadStructureThenIdentifiersWithTheLogIdentifierLast) {
    std::vector<JSON> entries = everyTimelineEntry();
    auto codingError = [](const JSON& object) {
        return thrownError<RemoteCodingError>([&] { TimelineActivity::fromWire(object); });
    };
    auto identifierError = [](const JSON& object) {
        return thrownError<Identifier::Error>([&] { TimelineActivity::fromWire(object); });
    };
    const RemoteCodingError common = RemoteCodingError::invalidJSONObjectForType("TimelineActivity");
    EXPECT_EQ(codingError(with(entries[6], "offset", "12")), common);
    EXPECT_EQ(codingError(with(entries[6], "inserted_at", "2024-03-05T07:08:09.1234Z")), common);
    EXPECT_EQ(codingError(with(entries[6], "type", "add_item_to_space")),
              RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, "add_item_to_space"));
    EXPECT_EQ(codingError(with(entries[6], "type", "update_device_activity")),
              RemoteCodingError(RemoteCodingError::Case::unsupportedActivity, "update_device_activity"));

    // Structure first: a missing member wins over a malformed "id".
    EXPECT_EQ(codingError(with(with(entries[11], "space_id", std::nullopt), "id", "a*b")),
              RemoteCodingError::invalidJSONObjectForType("tick_item_activity"));
    EXPECT_EQ(codingError(with(entries[3], "encrypted_item_key", "not base64!")),
              RemoteCodingError::invalidJSONObjectForType("add_item_to_space_activity"));
    for (std::optional<JSON> insertedAt : {std::optional<JSON>(), std::optional<JSON>("today")})
        EXPECT_EQ(codingError(with(entries[15], "item_in_space_inserted_at", insertedAt)),
                  RemoteCodingError::invalidJSONObjectForType("update_item_in_space_metadata_activity"));
    EXPECT_EQ(codingError(with(entries[15], "item_in_space_generation", std::nullopt)),
              RemoteCodingError::invalidJSONObjectForType("update_item_in_space_metadata_activity"));
    // Then the entry's "id", the payload's identifiers and records, and the "timeline_id" text last.
    EXPECT_TRUE(isIdentifierError(identifierError(with(with(entries[3], "id", "i*i"), "target_public_key_id", "k*k")), "i*i"));
    EXPECT_TRUE(isIdentifierError(identifierError(with(with(entries[3], "timeline_id", "t*t"), "target_public_key_id", "k*k")),
                                  "k*k"));
    EXPECT_TRUE(isIdentifierError(identifierError(with(entries[6], "timeline_id", "t*t")), "t*t"));
    EXPECT_EQ(codingError(with(entries[12], "account", with(accountObject, "name", std::nullopt))),
              RemoteCodingError::invalidJSONObjectForType("RemoteAccount"));

    // The two attributions are taken as sent: absent when not text, refused when not base64url.
    for (const JSON& attribution : {JSON(), JSON(5)})
        EXPECT_EQ(std::get<TimelineActivity::UpdateAttachment>(
                      TimelineActivity::fromWire(with(entries[13], "updated_by_device_id", attribution)).type.value)
                      .updatedByDeviceID,
                  std::nullopt);
    EXPECT_TRUE(isIdentifierError(identifierError(with(with(entries[13], "updated_by_account_id", "u*u"), "id", "i*i")),
                                  "u*u"));
    JSON unattributed = with(entries[13], "updated_by_device_id", std::nullopt);
    EXPECT_EQ(TimelineActivity::fromWire(unattributed).json().find("updated_by_device_id"), nullptr);
}

TEST(Activity, TriesTimelineThenAccountThenDeviceByTheTypeTag) {
    // Both log keys: a type only the account log knows reads as account, one only the timeline knows as timeline.
    JSON removal = with(accountEntry("removed_from_timeline_activity", {}), "timeline_id", "dGltZWxpbmU");
    EXPECT_TRUE(std::holds_alternative<AccountActivity>(Activity::fromWire(removal).value()));
    JSON left = with(timelineEntry("device_left_timeline_activity", {{"device_id", "ZGV2aWNl"}}), "account_id", "YWNjb3VudA");
    EXPECT_TRUE(std::holds_alternative<TimelineActivity>(Activity::fromWire(left).value()));

    // A timeline entry whose payload the timeline reader rejects falls to unknown with its timeline.
    JSON broken = timelineEntry("update_space_activity", {{"space", JSON::array()}});
    Activity unknown = Activity::fromWire(broken);
    ASSERT_TRUE(std::holds_alternative<UnknownActivity>(unknown.value()));
    EXPECT_EQ(unknown.timelineID(), id("dGltZWxpbmU"));
    EXPECT_EQ(unknown.json(), broken);
}

TEST(Activity, ReadsTheSupportedTypesCurrentAtEachRead) {
    JSON entry = everyTimelineEntry()[6];
    auto original = TimelineActivity::supportedTypes();
    TimelineActivity::setSupportedTypes({});
    EXPECT_TRUE(std::holds_alternative<UnknownActivity>(Activity::fromWire(entry).value()));
    TimelineActivity::setSupportedTypes(*original);
    EXPECT_TRUE(std::holds_alternative<TimelineActivity>(Activity::fromWire(entry).value()));

    // Readers on other threads see a whole set, old or new, while it is replaced.
    std::vector<std::thread> readers;
    std::atomic<int> readAsTimeline{0};
    for (int reader = 0; reader < 4; ++reader)
        readers.emplace_back([&] {
            for (int round = 0; round < 500; ++round)
                if (std::holds_alternative<TimelineActivity>(Activity::fromWire(entry).value())) ++readAsTimeline;
        });
    for (int round = 0; round < 200; ++round) TimelineActivity::setSupportedTypes(*original);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(readAsTimeline.load(), 2000);
}

// ---- The envelope

TEST(Activity, NeedsAStringTypeTag) {
    for (const JSON& object : {JSON::dictionary(), with(accountEntry("remove_device_activity", {{"device_id", "b3RoZXI"}}), "type", 5),
                               with(deviceEntry("x", {}), "type", std::nullopt)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { Activity::fromWire(object); }),
                  RemoteCodingError(RemoteCodingError::Case::missingKey, "type"));
}

TEST(Activity, ChoosesTheKindByLogKeyAndSupportedTypes) {
    Activity account = Activity::fromWire(accountEntry("remove_device_activity", {{"device_id", "b3RoZXI"}}));
    ASSERT_TRUE(std::holds_alternative<AccountActivity>(account.value()));
    EXPECT_EQ(account.accountID(), id("YWNjb3VudA"));
    EXPECT_EQ(account.deviceID(), std::nullopt);
    EXPECT_EQ(account.timelineID(), std::nullopt);
    EXPECT_EQ(account.description(), "removeDevice(id: ZW50cnk, deviceID: b3RoZXI)");
    EXPECT_EQ(account.log(), (ActivityLog{ActivityLog::Kind::account, id("YWNjb3VudA")}));

    // A device log's timeline deletion names the timeline in its payload: still a device entry.
    Activity device = Activity::fromWire(deviceEntry("delete_timeline_activity", {{"timeline_id", "dGltZWxpbmU"}}));
    ASSERT_TRUE(std::holds_alternative<DeviceActivity>(device.value()));
    EXPECT_EQ(device.description(), "deleteTimeline(id: ZW50cnk, timelineID: dGltZWxpbmU)");

    // "timeline_id": null and a numeric "account_id" count as absent.
    JSON nulls = with(with(deviceEntry("update_device_activity", {{"device", deviceObject}}), "timeline_id", JSON()),
                      "account_id", 5);
    EXPECT_TRUE(std::holds_alternative<DeviceActivity>(Activity::fromWire(nulls).value()));
}

TEST(Activity, ReadsWhatNoKindReadsAsUnknownAndGivesItBackWhole) {
    JSON future = timelineEntry("pin_item_activity", {{"item_id", "aXRlbQ"}, {"nested", parse(R"({"b":[1,2.5,"/"]})")}});
    Activity unknown = Activity::fromWire(future);
    ASSERT_TRUE(std::holds_alternative<UnknownActivity>(unknown.value()));
    EXPECT_EQ(unknown.json(), future);
    EXPECT_EQ(unknown.timelineID(), id("dGltZWxpbmU"));
    EXPECT_EQ(unknown.accountID(), std::nullopt);
    EXPECT_EQ(unknown.description(), "unknown(id: ZW50cnk)");
    EXPECT_FALSE(unknown.isProcessed());
    EXPECT_EQ(unknown.offset(), 12);

    unknown.setOffset(30);
    EXPECT_EQ(unknown.offset(), 30);
    EXPECT_EQ(*unknown.json().find("offset"), 12);
    EXPECT_NE(unknown, Activity::fromWire(future));

    EXPECT_EQ(Activity::fromWire(with(future, "offset", 12.9)).offset(), 12);
    EXPECT_EQ(Activity::fromWire(with(future, "deleted_at", "soon")).deletedAt(), std::nullopt);

    const RemoteCodingError invalid(RemoteCodingError::Case::invalidJSON);
    for (const JSON& bad : {with(future, "offset", "12"), with(future, "id", 5), with(future, "inserted_at", "2024-03-05")})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { Activity::fromWire(bad); }), invalid) << bad.encode();
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { Activity::fromWire(with(future, "device_id", "d*d")); }), "d*d"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      Activity::fromWire(with(with(future, "id", "i*i"), "account_id", "a*a"));
                                  }),
                                  "a*a"));
}

TEST(Activity, AKindThatRejectsItsEntryIsLoggedAndTheEntryKeptAsUnknown) {
    LogCapture capture;
    JSON rejected = accountEntry("add_device_activity", {{"device", JSON::array()}});
    Activity activity = Activity::fromWire(rejected);
    ASSERT_TRUE(std::holds_alternative<UnknownActivity>(activity.value()));
    EXPECT_EQ(activity.accountID(), id("YWNjb3VudA"));
    EXPECT_TRUE(capture.contains("activity entry not read as its kind"));
    EXPECT_TRUE(capture.contains("ZW50cnk"));
    EXPECT_TRUE(capture.contains("add_device_activity"));

    // With a bad insertion time the fallback fails instead.
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Activity::fromWire(with(rejected, "inserted_at", "then")); }),
              RemoteCodingError(RemoteCodingError::Case::invalidJSON));
}

TEST(Activity, NamesTheLogOfAnUnknownEntryByItsTypeThenPrefersTheAccount) {
    // An account log's removal whose payload does not read: both "account_id" and "device_id" are set.
    Activity removal = Activity::fromWire(accountEntry("remove_device_activity", {{"device_id", "ZGV2aWNl"}, {"deleted_at", "later"}}));
    ASSERT_TRUE(std::holds_alternative<UnknownActivity>(removal.value()));
    EXPECT_EQ(removal.deviceID(), id("ZGV2aWNl"));
    EXPECT_EQ(removal.log(), (ActivityLog{ActivityLog::Kind::account, id("YWNjb3VudA")}));

    // A timeline's "account left" (stored as unknown by a build that did not know it) names the account in
    // its payload: its log is the timeline.
    std::string text = timelineEntry("account_left_timeline_activity", {{"account_id", "YWNjb3VudA"}}).encode();
    Activity left(UnknownActivity{id("ZW50cnk"), 12, id("YWNjb3VudA"), std::nullopt, id("dGltZWxpbmU"), inserted,
                                  std::nullopt, Data(text.begin(), text.end()), false});
    EXPECT_EQ(left.log(), (ActivityLog{ActivityLog::Kind::timeline, id("dGltZWxpbmU")}));

    // A type no kind knows: the account first.
    JSON future = with(timelineEntry("pin_item_activity", {}), "account_id", "YWNjb3VudA");
    EXPECT_EQ(Activity::fromWire(future).log(), (ActivityLog{ActivityLog::Kind::account, id("YWNjb3VudA")}));
    EXPECT_EQ(Activity::fromWire(with(timelineEntry("pin_item_activity", {}), "timeline_id", std::nullopt)).log(), std::nullopt);
}

TEST(Activity, UnknownJSONTextThatDoesNotReadFallsBackToTheFields) {
    std::string text = "[1]";
    Activity activity(UnknownActivity{id("ZW50cnk"), 4, std::nullopt, id("ZGV2aWNl"), std::nullopt, inserted, inserted,
                                      Data(text.begin(), text.end()), true});
    EXPECT_EQ(activity.json(), parse(R"({"id":"ZW50cnk","offset":4,"inserted_at":"2024-03-05T07:08:09.123456Z",
        "is_processed":true,"device_id":"ZGV2aWNl","deleted_at":"2024-03-05T07:08:09.123456Z"})"));
}

TEST(Activity, DecodesAPageSortedByOffsetAndFailsItWhole) {
    JSON a = with(deviceEntry("delete_timeline_activity", {{"timeline_id", "dGltZWxpbmU"}}), "offset", 7);
    JSON b = with(with(a, "offset", 3), "id", "Yg");
    JSON c = with(with(a, "offset", 7), "id", "Yw");
    std::vector<Activity> page = Activity::decode(JSON::array({a, b, c}));
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(idText(page[0].id()), "Yg");
    EXPECT_EQ(idText(page[1].id()), "ZW50cnk");
    EXPECT_EQ(idText(page[2].id()), "Yw");
    EXPECT_TRUE(Activity::decode(JSON::array()).empty());

    const RemoteCodingError invalid(RemoteCodingError::Case::invalidJSON);
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Activity::decode(JSON::array({with(a, "id", "a*b"), JSON(5)})); }),
              invalid);
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Activity::decode(JSON::dictionary()); }), invalid);
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Activity::decode(JSON::array({a, b, with(c, "type", std::nullopt)})); }),
              RemoteCodingError(RemoteCodingError::Case::missingKey, "type"));

    std::vector<Activity> twoOne{Activity::fromWire(with(a, "offset", 2)), Activity::fromWire(with(b, "offset", 1))};
    JSON written = Activity::encode(twoOne);
    EXPECT_EQ(*written.element(0)->find("id"), "Yg");
    EXPECT_EQ(twoOne[0].offset(), 2);
}

}  // namespace
}  // namespace quoril::Models
