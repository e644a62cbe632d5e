#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using Device = OutgoingDeviceActivity;
using Timeline = OutgoingTimelineActivity;

Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

const Identifier record = id("cmVjb3Jk");
const Identifier addressee = id("YWRkcmVzc2Vl");

RemoteEncryptedPrivateKey sealedKey(std::uint8_t seed) {
    return RemoteEncryptedPrivateKey{Identifier(Data{seed}), Identifier(Data{seed, 1}), Data{seed, 2, 3}};
}

RemotePublicKey publicKey() {
    return RemotePublicKey{id("a2V5"), id("c3BhY2U"), Data{9, 9}, 4};
}

RemoteAttachment attachment() {
    return RemoteAttachment::fromWire(parse(R"({"id":"YXR0","item_id":"aXRlbQ","created_by_device_id":"ZGV2aWNl",
        "generation":2,"encrypted_key":"AQI","metadata":{"version":1,"type":"file"},"encrypted_metadata":"AwQ",
        "inserted_at":"2024-03-05T07:08:09.123456Z","updated_at":"2024-03-05T07:08:09.123456Z"})"));
}

RemoteCurrentAccount currentAccount() {
    return RemoteCurrentAccount::fromWire(parse(R"({"id":"YWNjb3VudA","activity_offset":3,"name":"Ann",
        "sealing_public_key":"AQ","encrypted_sealing_private_key":"Ag","signing_public_key":"Aw",
        "encrypted_signing_private_key":"BA","encrypted_metadata":"BQ","metadata":{"version":1},
        "inserted_at":"2024-03-05T07:08:09.123456Z","emails":[],"devices":[],"generation":1,
        "account_timeline_id":"dGltZWxpbmU"})"));
}

Device::CreateTimeline firstSpace() {
    return Device::CreateTimeline{{id("dGltZWxpbmU")},
                                  {id("c3BhY2U"), "Home", "green.1", Data{7}},
                                  {id("a2V5"), Data{1, 2, 3}, 1},
                                  {id("c2VhbGVk"), id("a2V5"), Data{4, 5}}};
}

// One value of every outgoing event, in the order of the three kinds' event lists.
std::vector<OutgoingActivity> everyEvent() {
    const Date created = dateAt(1709622489123456);
    auto account = [&](OutgoingAccountActivity::Type type) {
        return OutgoingActivity(OutgoingAccountActivity(record, addressee, std::move(type), 1, false, created));
    };
    auto device = [&](Device::Type type) {
        return OutgoingActivity(Device(record, addressee, std::move(type), 2, true, created));
    };
    auto timeline = [&](Timeline::Type type) {
        return OutgoingActivity(Timeline(record, addressee, std::move(type), 0, false, created));
    };
    return {
        account({OutgoingAccountActivity::RemoveDevice{id("ZGV2aWNl")}}),
        account({OutgoingAccountActivity::UpdateAccount{id("YWNjb3VudA"), "Ann", parse(R"({"version":2,"x":[1]})"),
                                                        Data{1, 2}, 5}}),
        device({Device::CreateAccount(Device::CreateAccount::Apple{Data{'t', 'o', 'k'}}, currentAccount(), firstSpace())}),
        device({Device::CreateAttachment{attachment()}}),
        device({Device::CreateItem{id("aXRlbQ"), Data{3}, created}}),
        device({firstSpace()}),
        device({Device::DeleteAttachment{id("YXR0"), 7}}),
        device({Device::UpdateDevice{"Laptop", "teal.1", std::nullopt}}),
        device({Device::UpdateAttachment{attachment(), true, false}}),
        device({Device::UpdateItem{id("aXRlbQ"), 4, std::nullopt}}),
        timeline({Timeline::AddAccountToSpace{id("YWNjb3VudA"), {sealedKey(1), sealedKey(2)}}}),
        timeline({Timeline::AddDeviceToSpace{id("ZGV2aWNl"), {}}}),
        timeline({Timeline::AddItemToSpace{id("aXRlbQ"), id("c3BhY2U"), id("a2V5"), Data{8}, parse(R"({"version":1})")}}),
        timeline({Timeline::CreateSpaceEmail{}}),
        timeline({Timeline::CreateTimelineLink{id("bGluaw"), RemoteKeyPair{Data{1}, Data{2, 3}}, Data{4}, id("a2V5"),
                                               {sealedKey(3)}, Data{5}}}),
        timeline({Timeline::DeleteTimeline{}}),
        timeline({Timeline::LeaveTimeline{}}),
        timeline({Timeline::RegenerateSpaceEmail{}}),
        timeline({Timeline::RemoveDeviceFromSpace{id("ZGV2aWNl"), publicKey(), {sealedKey(4)}}}),
        timeline({Timeline::RemoveItemFromSpace{id("aXRlbQ"), id("c3BhY2U")}}),
        timeline({Timeline::RemoveSpaceEmail{}}),
        timeline({Timeline::UpdateItemInSpaceMetadata{id("aXRlbQ"), id("c3BhY2U"), id("a2V5"), JSON("any"), 3}}),
        timeline({Timeline::UpdateSpace{id("c3BhY2U"), 3, "Home", Space::Theme::fromRawValue("default.2"),
                                        SpaceMetadata(parse(R"({"version":1})")), Data{6}}}),
    };
}

OutgoingActivity rebuilt(const OutgoingActivity& activity) {
    // The row as the database stores it: event, payload text and bookkeeping values.
    JSON stored = JSON::decode(activity.json().encode());
    if (auto accountID = activity.accountID())
        return OutgoingActivity::rebuildAccount(activity.id(), *accountID, activity.event(), stored,
                                                activity.attemptCount(), activity.isFailed(), activity.createdAt());
    if (auto deviceID = activity.deviceID())
        return OutgoingActivity::rebuildDevice(activity.id(), *deviceID, activity.event(), stored,
                                               activity.attemptCount(), activity.isFailed(), activity.createdAt());
    return OutgoingActivity::rebuildTimeline(activity.id(), *activity.timelineID(), activity.event(), stored,
                                             activity.attemptCount(), activity.isFailed(), activity.createdAt());
}

TEST(OutgoingActivity, EveryEventRoundTripsThroughItsOwnReader) {
    std::vector<OutgoingActivity> activities = everyEvent();
    ASSERT_EQ(activities.size(), 23u);
    std::set<std::string> seen;
    for (const OutgoingActivity& activity : activities) {
        seen.insert(std::to_string(activity.value().index()) + std::string(activity.event()));
        EXPECT_EQ(rebuilt(activity), activity) << activity.event();
        EXPECT_EQ(rebuilt(rebuilt(activity)).json(), activity.json()) << activity.event();
    }
    EXPECT_EQ(seen.size(), 23u);
    EXPECT_EQ(OutgoingAccountActivityType::allEvents.size() + OutgoingDeviceActivityType::allEvents.size() +
                  OutgoingTimelineActivityType::allEvents.size(),
              23u);
}

// Every event with its optional members absent and its JSON members null, beside the value its stored text
// rebuilds to: itself, except where the event's form leaves a null out or reads it as a default.
TEST(OutgoingActivity, EveryEventRebuildsWithOptionalsAbsentAndJSONMembersNull) {
    const Date created = dateAt(1709622489123456);
    auto account = [&](OutgoingAccountActivity::Type type) {
        return OutgoingActivity(OutgoingAccountActivity(record, addressee, std::move(type), 0, false, created));
    };
    auto device = [&](Device::Type type) {
        return OutgoingActivity(Device(record, addressee, std::move(type), 0, false, created));
    };
    auto timeline = [&](Timeline::Type type) {
        return OutgoingActivity(Timeline(record, addressee, std::move(type), 0, false, created));
    };
    RemoteCurrentAccount bareAccount = currentAccount();
    bareAccount.timelineID = std::nullopt;
    Device::CreateTimeline bareSpace = firstSpace();
    bareSpace.space.encryptedMetadata = std::nullopt;
    RemoteAttachment bareAttachment = attachment();
    bareAttachment.links.clear();

    struct Case {
        OutgoingActivity activity;
        OutgoingActivity rebuilt;
    };
    auto same = [](OutgoingActivity activity) { return Case{activity, activity}; };
    using Account = OutgoingAccountActivity;
    std::vector<Case> cases = {
        same(account({Account::RemoveDevice{id("ZGV2aWNl")}})),
        {account({Account::UpdateAccount{id("YWNjb3VudA"), "", JSON(), Data{}, 0}}),
         account({Account::UpdateAccount{id("YWNjb3VudA"), "", parse(R"({"version":1})"), Data{}, 0}})},
        same(device({Device::CreateAccount(Device::CreateAccount::Email{id("ZW1haWw"), ""}, bareAccount, bareSpace)})),
        same(device({Device::CreateAttachment{bareAttachment}})),
        same(device({Device::CreateItem{id("aXRlbQ"), std::nullopt, created}})),
        same(device({bareSpace})),
        same(device({Device::DeleteAttachment{id("YXR0"), 0}})),
        same(device({Device::UpdateDevice{std::nullopt, std::nullopt, std::nullopt}})),
        same(device({Device::UpdateAttachment{bareAttachment, false, false}})),
        same(device({Device::UpdateItem{id("aXRlbQ"), 0, std::nullopt}})),
        same(timeline({Timeline::AddAccountToSpace{id("YWNjb3VudA"), {}}})),
        same(timeline({Timeline::AddDeviceToSpace{id("ZGV2aWNl"), {}}})),
        {timeline({Timeline::AddItemToSpace{id("aXRlbQ"), id("c3BhY2U"), id("a2V5"), Data{}, JSON()}}),
         timeline({Timeline::AddItemToSpace{id("aXRlbQ"), id("c3BhY2U"), id("a2V5"), Data{}, std::nullopt}})},
        same(timeline({Timeline::CreateSpaceEmail{}})),
        same(timeline({Timeline::CreateTimelineLink{
            id("bGluaw"), RemoteKeyPair{Data{}, Data{}}, Data{}, id("a2V5"), {}, std::nullopt}})),
        same(timeline({Timeline::DeleteTimeline{}})),
        same(timeline({Timeline::LeaveTimeline{}})),
        same(timeline({Timeline::RegenerateSpaceEmail{}})),
        same(timeline({Timeline::RemoveDeviceFromSpace{id("ZGV2aWNl"), publicKey(), {}}})),
        same(timeline({Timeline::RemoveItemFromSpace{id("aXRlbQ"), id("c3BhY2U")}})),
        same(timeline({Timeline::RemoveSpaceEmail{}})),
        same(timeline({Timeline::UpdateItemInSpaceMetadata{id("aXRlbQ"), id("c3BhY2U"), id("a2V5"), JSON(), 0}})),
        same(timeline({Timeline::UpdateSpace{id("c3BhY2U"), 0, "", Space::Theme::fromRawValue("default.2"),
                                             std::nullopt, std::nullopt}})),
    };
    std::set<std::string> events;
    for (const Case& testCase : cases) {
        events.insert(std::to_string(testCase.activity.value().index()) + std::string(testCase.activity.event()));
        EXPECT_EQ(rebuilt(testCase.activity), testCase.rebuilt) << testCase.activity.event();
        EXPECT_EQ(rebuilt(testCase.rebuilt), testCase.rebuilt) << testCase.activity.event();
    }
    // The table covers the whole catalogue.
    EXPECT_EQ(events.size(), OutgoingAccountActivityType::allEvents.size() +
                                 OutgoingDeviceActivityType::allEvents.size() +
                                 OutgoingTimelineActivityType::allEvents.size());
}

// A name from the file system need not be UTF-8. Written as it is, it would be stored text that no reader
// takes back, so writing refuses it; normalised first, it is sent and rebuilt like any other.
TEST(OutgoingActivity, ANameThatIsNotUTF8IsRefusedWhenWrittenAndRepairedWhenNormalised) {
    auto renamed = [](std::string name) {
        return OutgoingActivity(
            Timeline(record, addressee,
                     {Timeline::UpdateSpace{id("c3BhY2U"), 3, std::move(name), Space::Theme::fromRawValue("default.2"),
                                            std::nullopt, std::nullopt}},
                     0, false, dateAt(1709622489123456)));
    };
    const std::string fileName = "Caf\xC3 \xFF";
    try {
        renamed(fileName).json().encode();
        ADD_FAILURE() << "wrote a name that is not UTF-8";
    } catch (const JSON::Error& error) {
        EXPECT_EQ(error.errorCase(), JSON::Error::Case::invalidValue);
    }
    OutgoingActivity normalised = renamed(Space::normalizeName(fileName));
    EXPECT_EQ(*normalised.json().stringValue("name"), "Caf\uFFFD \uFFFD");
    EXPECT_EQ(rebuilt(normalised), normalised);
}

TEST(OutgoingActivity, AccessorsAndDescriptionsNeverShowKeyMaterial) {
    std::vector<OutgoingActivity> activities = everyEvent();
    const OutgoingActivity& removal = activities[0];
    EXPECT_EQ(removal.accountID(), addressee);
    EXPECT_EQ(removal.deviceID(), std::nullopt);
    EXPECT_EQ(activities[3].deviceID(), addressee);
    EXPECT_EQ(activities[3].accountID(), std::nullopt);
    EXPECT_EQ(activities[10].timelineID(), addressee);

    EXPECT_EQ(activities[6].description(), "deleteAttachment(id: YXR0, generation: 7)");
    EXPECT_EQ(activities[9].description(), "updateItem(id: aXRlbQ, generation: 4)");
    EXPECT_EQ(activities[2].description(), "createAccount(id: cmVjb3Jk, accountID: YWNjb3VudA)");
    EXPECT_EQ(activities[5].description(),
              "createTimeline(id: cmVjb3Jk, timelineID: dGltZWxpbmU, spaceID: c3BhY2U, publicKey: a2V5)");
    EXPECT_EQ(OutgoingActivity(Device(record, addressee, {Device::UpdateDevice{}}, 0, false, dateAt(0))).description(),
              "updateDevice(id: cmVjb3Jk, name: nil)");
    EXPECT_EQ(activities[13].description(), "createSpaceEmail");
    EXPECT_EQ(activities[10].description(), "addAccountToSpace(id: YWNjb3VudA, encryptedKeysCount: 2)");
    EXPECT_EQ(activities[18].description(), "removeDeviceFromSpace(id: ZGV2aWNl, nextPublicKey: a2V5)");
    EXPECT_EQ(activities[14].description(),
              "createTimelineLink(id: bGluaw, keyPair: RemoteKeyPair(publicKey: 1 bytes, encryptedPrivateKey: 2 bytes), "
              "targetPublicKeyID: a2V5)");
    EXPECT_EQ(activities[22].description().rfind("update_space(id: c3BhY2U, generation: 3, name: Home, theme: ", 0), 0u);
    for (const OutgoingActivity& activity : activities) {
        std::string text = activity.description();
        // Sealed keys, symmetric keys and next public keys as their base64url text.
        for (const char* secret : {"AQID", "BAU", "AgM", "BA", "CQk", "AQIC", "AwID"})
            EXPECT_EQ(text.find(std::string(": ") + secret), std::string::npos) << text;
    }
}

TEST(OutgoingActivity, RebuildingChecksTheEventAgainstTheAddressedKind) {
    const JSON removal = parse(R"({"id":"ZGV2aWNl","next_public_key":{"id":"a2V5","space_id":"c3BhY2U","data":"CQk",
        "generation":4},"encrypted_private_keys":[]})");
    auto rebuildAs = [&](int kind, std::string_view event, const JSON& json) {
        switch (kind) {
            case 0: return OutgoingActivity::rebuildAccount(record, addressee, event, json, 0, false, dateAt(0));
            case 1: return OutgoingActivity::rebuildDevice(record, addressee, event, json, 0, false, dateAt(0));
            default: return OutgoingActivity::rebuildTimeline(record, addressee, event, json, 0, false, dateAt(0));
        }
    };
    EXPECT_TRUE(std::holds_alternative<OutgoingAccountActivity>(rebuildAs(0, "remove_device", removal).value()));
    EXPECT_TRUE(std::holds_alternative<Timeline>(rebuildAs(2, "remove_device", removal).value()));
    for (auto [kind, event] : std::vector<std::pair<int, std::string>>{
             {1, "remove_device"}, {1, "update_account"}, {2, "Update_space"}, {2, "add_account_to_space"}, {0, ""}})
        EXPECT_EQ(thrownError<OutgoingActivityError>([&] { rebuildAs(kind, event, JSON::dictionary()); }),
                  OutgoingActivityError::unsupportedOutgoingActivity(event));
    for (const char* event : {"delete_timeline", "leave_timeline", "regenerate_space_email"}) {
        OutgoingActivity activity = rebuildAs(2, event, parse(R"({"unrelated":1})"));
        EXPECT_EQ(activity.json(), JSON::dictionary());
        EXPECT_EQ(activity.event(), event);
    }
}

// ---- Device payloads

TEST(OutgoingDevicePayloads, ItemsAndAttachmentsReadInTheirCheckOrder) {
    const RemoteCodingError createError = RemoteCodingError::invalidJSONObjectForType("OutgoingCreateItemData");
    JSON item = parse(R"({"id":"aXRlbQ","local_inserted_at":"2024-03-05T07:08:09.123456Z","encrypted_metadata":"a b"})");
    Device::CreateItem created = Device::CreateItem::fromWire(item);
    EXPECT_EQ(created.encryptedMetadata, std::nullopt);
    EXPECT_EQ(created.json().encode(),
              R"({"encrypted_name":"SXRlbQ","id":"aXRlbQ","local_inserted_at":"2024-03-05T07:08:09.123456Z"})");
    for (const JSON& bad : {JSON::dictionary(), with(item, "local_inserted_at", "2024-03-05T07:08:09Z"),
                            with(with(item, "id", "a*b"), "local_inserted_at", std::nullopt)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { Device::CreateItem::fromWire(bad); }), createError);
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { Device::CreateItem::fromWire(with(item, "id", "a*b")); }),
                                  "a*b"));

    JSON update = parse(R"({"id":"aXRlbQ","generation":3.5})");
    EXPECT_EQ(Device::UpdateItem::fromWire(update).generation, 3);
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Device::UpdateItem::fromWire(with(update, "generation", "3")); }),
              RemoteCodingError::invalidJSONObjectForType("OutgoingUpdateItemData"));

    Device::UpdateAttachment plain{attachment(), false, false};
    EXPECT_EQ(plain.json(), attachment().json());
    EXPECT_FALSE(Device::UpdateAttachment::fromWire(with(plain.json(), "skip_notifications", "true")).skipNotifications);

    EXPECT_EQ((Device::DeleteAttachment{id("YXR0"), 7}).toJSON().encode(), R"({"generation":7,"id":"YXR0"})");
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { Device::DeleteAttachment::fromJSON(parse(R"({"id":"YXR0"})")); }),
                                DecodingError::Case::keyNotFound));
}

TEST(OutgoingDevicePayloads, AccountCreationRefusesATokenThatIsNotText) {
    const RemoteCodingError accountError = RemoteCodingError::invalidJSONObjectForType("OutgoingCreateAccountData");
    EXPECT_EQ(thrownError<RemoteCodingError>([] {
                  Device::CreateAccount(Device::CreateAccount::Apple{Data{0xff, 0xfe}}, currentAccount(), firstSpace());
              }),
              accountError);

    Device::CreateAccount email(Device::CreateAccount::Email{id("ZW1haWw"), " 12 34 "}, currentAccount(), firstSpace());
    JSON json = email.json();
    EXPECT_EQ(*json.find("type"), "email");
    EXPECT_EQ(*json.find("email_code"), " 12 34 ");
    EXPECT_NE(json.find("sealing_public_key"), nullptr);
    EXPECT_NE(json.find("account_timeline"), nullptr);
    EXPECT_EQ(Device::CreateAccount::fromWire(json), email);
    for (const JSON& bad : {JSON::dictionary(), with(json, "type", "apple"), with(json, "email_code", 5)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { Device::CreateAccount::fromWire(bad); }), accountError);
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { Device::CreateAccount::fromWire(with(json, "email_id", "e*e")); }), "e*e"));

    JSON space = firstSpace().json();
    const RemoteCodingError timelineError = RemoteCodingError::invalidJSONObjectForType("OutgoingCreateTimelineData");
    JSON badData = space;
    badData.set("public_key", with(*space.find("public_key"), "data", "a b"));
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Device::CreateTimeline::fromWire(badData); }), timelineError);
    JSON badID = space;
    badID.set("public_key", with(*space.find("public_key"), "id", "k*k"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { Device::CreateTimeline::fromWire(badID); }), "k*k"));
}

TEST(OutgoingDevicePayloads, DeviceSettingsWriteOnlyWhatIsSet) {
    EXPECT_EQ(Device::UpdateDevice{}.json(), JSON::dictionary());
    EXPECT_EQ(Device::UpdateDevice::fromWire(JSON::dictionary()), Device::UpdateDevice{});
    Models::Device device{id("ZGV2aWNl"), "Desk", DeviceColor{DeviceColor::V1::teal}, std::nullopt, Data{1}, Data{2}};
    EXPECT_EQ(Device::UpdateDevice::of(device).json(), parse(R"({"name":"Desk","color":"teal.1"})"));
}

// ---- Timeline payloads

TEST(OutgoingTimelinePayloads, MembershipReadersReportTheirEvent) {
    auto error = [](std::string_view event, const JSON& json) {
        return thrownError<OutgoingActivityError>(
            [&] { OutgoingActivity::rebuildTimeline(record, addressee, event, json, 0, false, dateAt(0)); });
    };
    EXPECT_EQ(error("add_account", JSON::dictionary()), OutgoingActivityError::invalidJSONObjectForType("add_account"));
    EXPECT_EQ(error("add_device", parse(R"({"id":5,"encrypted_private_keys":[]})")),
              OutgoingActivityError::invalidJSONObjectForType("add_device"));
    EXPECT_EQ(error("add_item_to_space", JSON::dictionary()),
              OutgoingActivityError::invalidJSONObjectForType("add_item_to_space"));
    EXPECT_EQ(thrownError<RemoteCodingError>([] {
                  Timeline::AddAccountToSpace::fromWire(
                      parse(R"({"id":"a*b","encrypted_private_keys":[{"id":"aw","public_key_id":"aw"}]})"));
              }),
              RemoteCodingError::invalidJSONObjectForType("RemoteEncryptedPrivateKey"));

    JSON item = parse(R"({"item_id":"aXRlbQ","id":"b3RoZXI","space_id":"c3BhY2U","target_public_key_id":"a2V5",
        "encrypted_item_key":"CA","metadata":[1]})");
    Timeline::AddItemToSpace added = Timeline::AddItemToSpace::fromWire(item);
    EXPECT_EQ(added.id, id("b3RoZXI"));
    EXPECT_EQ(added.metadata, std::nullopt);
    EXPECT_EQ(added.json().find("metadata"), nullptr);
    EXPECT_EQ(Timeline::AddItemToSpace::fromWire(with(item, "id", std::nullopt)).id, id("aXRlbQ"));
    EXPECT_EQ(error("add_item_to_space", with(item, "encrypted_item_key", "a b")),
              OutgoingActivityError::invalidJSONObjectForType("add_item_to_space"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { Timeline::AddItemToSpace::fromWire(with(item, "space_id", "s*s")); }), "s*s"));

    JSON removal = parse(R"({"id":"ZGV2aWNl","next_public_key":{"id":"a2V5","space_id":"c3BhY2U","data":"CQk"},
        "encrypted_private_keys":[]})");
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { Timeline::RemoveDeviceFromSpace::fromWire(removal); }),
              RemoteCodingError::invalidJSONObjectForType("PublicKey"));
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] {
                                    Timeline::UpdateItemInSpaceMetadata::fromJSON(parse(
                                        R"({"item_id":"aXRlbQ","space_id":"c3BhY2U","target_public_key_id":"a2V5","metadata":{}})"));
                                }),
                                DecodingError::Case::keyNotFound));
}

TEST(OutgoingTimelinePayloads, SpaceSettingsAndLinksReadInTheirCheckOrder) {
    JSON space = parse(R"({"id":"c3BhY2U","generation":3.0,"name":"Home","theme":"default.2"})");
    Timeline::UpdateSpace settings = Timeline::UpdateSpace::fromWire(space);
    EXPECT_EQ(settings.generation, 3);
    EXPECT_EQ(settings.json(), parse(R"({"id":"c3BhY2U","generation":3,"name":"Home","theme":"default.2"})"));
    EXPECT_EQ(Timeline::UpdateSpace::fromWire(with(space, "metadata", JSON::array())).metadata, std::nullopt);
    EXPECT_EQ(Timeline::UpdateSpace::fromWire(with(space, "encrypted_metadata", "a b")).encryptedMetadata, std::nullopt);
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] { Timeline::UpdateSpace::fromWire(with(space, "generation", "3")); }),
              OutgoingActivityError::invalidJSONObjectForType("update_space"));
    for (const JSON& metadata : {JSON::dictionary(), parse(R"({"version":"1"})")})
        EXPECT_TRUE(thrownError<SpaceMetadata::DecodingError>(
            [&] { Timeline::UpdateSpace::fromWire(with(space, "metadata", metadata)); }));

    Timeline::CreateTimelineLink link{id("bGluaw"), RemoteKeyPair{Data{1}, Data{2}}, Data{3}, id("a2V5"), {}, std::nullopt};
    JSON written = link.json();
    EXPECT_EQ(written.dictionaryValue()->size(), 4u);
    EXPECT_EQ(Timeline::CreateTimelineLink::fromWire(written), link);
    JSON renamed = with(with(written, "key_pair", *written.find("keypair")), "keypair", std::nullopt);
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] { Timeline::CreateTimelineLink::fromWire(renamed); }),
              OutgoingActivityError::invalidJSONObjectForType("create_timeline_link"));
    JSON noTarget = with(written, "symmetric_key", parse(R"({"encrypted_data":"Aw"})"));
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] { Timeline::CreateTimelineLink::fromWire(noTarget); }),
              OutgoingActivityError::invalidJSONObjectForType("create_timeline_link"));
}

// ---- One golden text per family of events

TEST(OutgoingActivity, WritesTheGoldenPayloads) {
    std::vector<OutgoingActivity> activities = everyEvent();
    EXPECT_EQ(activities[1].json().encode(),
              R"({"encrypted_metadata":"AQI","generation":5,"id":"YWNjb3VudA","metadata":{"version":2,"x":[1]},"name":"Ann"})");
    EXPECT_EQ(activities[4].json().encode(),
              R"({"encrypted_metadata":"Aw","encrypted_name":"SXRlbQ","id":"aXRlbQ","local_inserted_at":"2024-03-05T07:08:09.123456Z"})");
    EXPECT_EQ(activities[5].json().encode(),
              R"({"encrypted_private_key":{"encrypted_data":"BAU","id":"c2VhbGVk","public_key_id":"a2V5"},)"
              R"("public_key":{"data":"AQID","generation":1,"id":"a2V5"},)"
              R"("space":{"encrypted_metadata":"Bw","id":"c3BhY2U","name":"Home","theme":"green.1"},)"
              R"("timeline":{"id":"dGltZWxpbmU"}})");
    EXPECT_EQ(activities[12].json().encode(),
              R"({"encrypted_item_key":"CA","item_id":"aXRlbQ","metadata":{"version":1},"space_id":"c3BhY2U","target_public_key_id":"a2V5"})");
    EXPECT_EQ(activities[14].json().encode(),
              R"({"encrypted_metadata":"BQ","encrypted_space_private_keys":[{"encrypted_data":"AwID","id":"Aw","public_key_id":"AwE"}],)"
              R"("id":"bGluaw","keypair":{"encrypted_private_key":"AgM","public_key":"AQ"},)"
              R"("symmetric_key":{"encrypted_data":"BA","target_public_key_id":"a2V5"}})");
}

}  // namespace
}  // namespace quoril::Models
