#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/OutgoingActivities/OutgoingAccountActivity.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;

Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

OutgoingAccountActivity rebuild(std::string_view event, const JSON& json) {
    return OutgoingAccountActivity(id("YWN0aXZpdHk"), id("YWNjb3VudA"), event, json, 3, true, dateAt(42));
}

TEST(OutgoingActivityError, ComparesCaseThenTextAndHashesLikeThat) {
    EXPECT_EQ(OutgoingActivityError::unsupportedOutgoingActivity("x"), OutgoingActivityError::unsupportedOutgoingActivity("x"));
    EXPECT_FALSE(OutgoingActivityError::unsupportedOutgoingActivity("x") ==
                 OutgoingActivityError::unsupportedOutgoingActivity("y"));
    EXPECT_FALSE(OutgoingActivityError::invalidJSONObjectForType("update_space") ==
                 OutgoingActivityError::unsupportedOutgoingActivity("update_space"));
    std::unordered_set<std::size_t> hashes{OutgoingActivityError::invalidJSONObjectForType("a").hash(),
                                           OutgoingActivityError::unsupportedOutgoingActivity("a").hash(),
                                           OutgoingActivityError(OutgoingActivityError::Case::missingDeviceID).hash()};
    EXPECT_EQ(hashes.size(), 3u);
    EXPECT_EQ(OutgoingActivityError::unsupportedOutgoingActivity("a").caseName(), "unsupportedOutgoingActivity");
}

TEST(OutgoingAccountActivity, NewActivitiesHaveFreshIdentifiersAndNoHistory) {
    OutgoingAccountActivity::Type type{OutgoingAccountActivity::RemoveDevice{id("ZGV2aWNl")}};
    OutgoingAccountActivity first(id("YWNjb3VudA"), type);
    OutgoingAccountActivity second(id("YWNjb3VudA"), type);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.id.base64URLEncodedString().size(), 22u);
    EXPECT_EQ(first.id.data().size(), 16u);
    EXPECT_EQ(first.attemptCount, 0);
    EXPECT_FALSE(first.isFailed);
    EXPECT_LE(first.createdAt, second.createdAt);
}

TEST(OutgoingAccountActivity, RebuildsBothEventsAndKeepsTheBookkeeping) {
    OutgoingAccountActivity removal = rebuild("remove_device", parse(R"({"id":"ZGV2aWNl","extra":1})"));
    EXPECT_EQ(removal.json(), parse(R"({"id":"ZGV2aWNl"})"));
    EXPECT_EQ(removal.description(), "removeDevice(id: YWN0aXZpdHk, deviceID: ZGV2aWNl)");
    EXPECT_EQ(removal.attemptCount, 3);
    EXPECT_TRUE(removal.isFailed);
    EXPECT_EQ(removal.createdAt, dateAt(42));
    EXPECT_EQ(rebuild("remove_device", removal.json()), removal);

    JSON update = parse(R"({"id":"YWNjb3VudA","name":"","encrypted_metadata":"AQI","generation":4})");
    OutgoingAccountActivity updated = rebuild("update_account", update);
    const auto& payload = std::get<OutgoingAccountActivity::UpdateAccount>(updated.type.value);
    EXPECT_EQ(payload.metadata, parse(R"({"version":1})"));
    EXPECT_EQ(payload.encryptedMetadata, (Data{1, 2}));
    EXPECT_EQ(updated.json().encode(),
              R"({"encrypted_metadata":"AQI","generation":4,"id":"YWNjb3VudA","metadata":{"version":1},"name":""})");
    EXPECT_EQ(updated.description(), "updateAccount(id: YWN0aXZpdHk, accountID: YWNjb3VudA)");
    EXPECT_EQ(rebuild("update_account", with(update, "metadata", JSON())), updated);
    EXPECT_EQ(rebuild(updated.event(), updated.json()), updated);
}

TEST(OutgoingAccountActivity, RefusesOtherEventsAndMalformedPayloads) {
    for (const char* event : {"create_item", "Update_account", "", "remove_device_activity"})
        EXPECT_EQ(thrownError<OutgoingActivityError>([&] { rebuild(event, JSON::dictionary()); }),
                  OutgoingActivityError::unsupportedOutgoingActivity(event));

    JSON update = parse(R"({"id":"YWNjb3VudA","name":"n","encrypted_metadata":"AQI","generation":4})");
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { rebuild("update_account", with(update, "encrypted_metadata", std::nullopt)); }),
                                DecodingError::Case::keyNotFound));
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { rebuild("update_account", with(update, "generation", "4")); }),
                                DecodingError::Case::typeMismatch));
    for (const JSON& bytes : {JSON(5), JSON("a b!")})
        EXPECT_TRUE(isDecodingError(
            thrownError<DecodingError>([&] { rebuild("update_account", with(update, "encrypted_metadata", bytes)); }),
            DecodingError::Case::typeMismatch));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { rebuild("remove_device", parse(R"({"id":"a*b"})")); }), "a*b"));
}

}  // namespace
}  // namespace quoril::Models
