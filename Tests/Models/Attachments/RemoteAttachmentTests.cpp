#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <unordered_set>
#include <utility>

namespace quoril::Models {
namespace {

using namespace Testing;

const JSON minimalObject =
    parse(R"({"id":"YXR0","item_id":"aXRlbQ","created_by_device_id":"ZGV2","generation":3,"encrypted_key":"AQI",)"
          R"("metadata":{"version":2,"type":"file"},"encrypted_metadata":"AwQ",)"
          R"("inserted_at":"2024-03-05T08:08:09.123456Z","updated_at":"2024-03-05T08:08:10.000000Z"})");

const JSON fileObject =
    parse(R"({"attachment_id":"YXR0","mime":"text\/plain","size":12,"state":"complete","chunk_count":1,)"
          R"("max_chunk_byte_size":65536,"stream_header":"AQID","updated_at":"2024-03-05T08:08:09.123456Z"})");

const OutgoingActivityError attachmentError = OutgoingActivityError::invalidJSONObjectForType("RemoteAttachment");

JSON withLinks(const char* links) {
    return with(minimalObject, "links", parse(links));
}

TEST(RemoteAttachment, MinimalObjectReadsAndWritesTheTenMembers) {
    RemoteAttachment remote = RemoteAttachment::fromWire(minimalObject);
    EXPECT_EQ(remote.id.base64URLEncodedString(), "YXR0");
    EXPECT_EQ(remote.generation, 3);
    EXPECT_EQ(remote.encryptedKey, (Data{1, 2}));
    EXPECT_EQ(remote.createdByAccountID, std::nullopt);
    EXPECT_EQ(remote.parentID, std::nullopt);
    EXPECT_EQ(remote.file, std::nullopt);
    EXPECT_EQ(remote.deletedAt, std::nullopt);
    EXPECT_TRUE(remote.links.empty());
    JSON written = remote.json();
    EXPECT_EQ(written, with(minimalObject, "links", JSON::array()));
    EXPECT_EQ(written.encode(),
              R"({"created_by_device_id":"ZGV2","encrypted_key":"AQI","encrypted_metadata":"AwQ",)"
              R"("generation":3,"id":"YXR0","inserted_at":"2024-03-05T08:08:09.123456Z","item_id":"aXRlbQ",)"
              R"("links":[],"metadata":{"type":"file","version":2},"updated_at":"2024-03-05T08:08:10.000000Z"})");
    EXPECT_EQ(RemoteAttachment::fromWire(written), remote);

    remote.metadata = JSON::array();
    EXPECT_EQ(*remote.json().find("metadata"), JSON::dictionary());
}

TEST(RemoteAttachment, FullObjectRoundTrips) {
    JSON full = with(with(with(with(withLinks(R"([{"type":"attachment","item_id":"aXRlbQ","attachment_id":"Yg"}])"),
                                    "parent_id", "cGFy"),
                               "created_by_account_id", "YWNj"),
                          "file", fileObject),
                     "deleted_at", "2024-03-06T00:00:00.000001Z");
    RemoteAttachment remote = RemoteAttachment::fromWire(full);
    ASSERT_TRUE(remote.file && remote.deletedAt && remote.parentID && remote.createdByAccountID);
    EXPECT_EQ(remote.links.size(), 1u);
    EXPECT_EQ(remote.json(), full);
    EXPECT_EQ(RemoteAttachment::fromWire(remote.json()), remote);
    EXPECT_EQ(RemoteAttachment::fromWire(remote.json()).hash(), remote.hash());

    // Finer than a microsecond is rounded on writing.
    remote.updatedAt += std::chrono::nanoseconds(400);
    EXPECT_EQ(*remote.json().stringValue("updated_at"), "2024-03-05T08:08:10.000000Z");
}

TEST(RemoteAttachment, LenientMembers) {
    EXPECT_EQ(RemoteAttachment::fromWire(with(minimalObject, "parent_id", nullptr)).parentID, std::nullopt);
    EXPECT_EQ(RemoteAttachment::fromWire(with(minimalObject, "file", nullptr)).file, std::nullopt);
    EXPECT_EQ(RemoteAttachment::fromWire(with(minimalObject, "deleted_at", "yesterday")).deletedAt, std::nullopt);

    LogCapture capture;
    auto links =
        RemoteAttachment::fromWire(
            withLinks(R"([{"type":"attachment","item_id":"aXRlbQ","attachment_id":"Yg"},{"type":"item","item_id":"a"},)"
                      R"({"item_id":"aXRlbQ","attachment_id":"Yg"},{"type":"Attachment"},{}])"))
            .links;
    EXPECT_EQ(links, (std::vector<AttachmentLink>{
                         {Identifier::fromBase64URLEncoded("aXRlbQ"), Identifier::fromBase64URLEncoded("Yg")}}));
    EXPECT_TRUE(capture.contains("skipped"));
    EXPECT_TRUE(
        RemoteAttachment::fromWire(withLinks(R"([{"type":"attachment","item_id":"aXRlbQ","attachment_id":"Yg"},4])"))
            .links.empty());
    EXPECT_TRUE(capture.contains("not an object"));
    EXPECT_TRUE(RemoteAttachment::fromWire(withLinks(R"({"type":"attachment"})")).links.empty());
}

TEST(RemoteAttachment, FailuresInCheckOrder) {
    for (const char* key : {"id", "item_id", "created_by_device_id", "generation", "encrypted_key", "metadata",
                            "encrypted_metadata", "inserted_at", "updated_at"})
        EXPECT_EQ(thrownError<OutgoingActivityError>(
                      [&] { RemoteAttachment::fromWire(with(minimalObject, key, std::nullopt)); }),
                  attachmentError)
            << key;
    for (const auto& [key, value] : std::vector<std::pair<const char*, JSON>>{{"metadata", JSON::array()},
                                                                              {"generation", JSON("3")},
                                                                              {"encrypted_key", JSON("*")},
                                                                              {"inserted_at", JSON("2024-03-05")}})
        EXPECT_EQ(
            thrownError<OutgoingActivityError>([&] { RemoteAttachment::fromWire(with(minimalObject, key, value)); }),
            attachmentError)
            << key;

    // Identifier texts are checked after every required member.
    JSON badID = with(minimalObject, "id", "a*");
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] { RemoteAttachment::fromWire(with(badID, "inserted_at", 1)); }),
              attachmentError);
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { RemoteAttachment::fromWire(badID); }), "a*"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      RemoteAttachment::fromWire(
                                          with(with(badID, "parent_id", "p*"), "created_by_account_id", "c*"));
                                  }),
                                  "p*"));
    EXPECT_EQ(thrownError<OutgoingActivityError>(
                  [&] { RemoteAttachment::fromWire(withLinks(R"([{"type":"attachment","attachment_id":"Yg"}])")); }),
              OutgoingActivityError::invalidJSONObjectForType("AttachmentLink"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      RemoteAttachment::fromWire(
                                          withLinks(R"([{"type":"attachment","item_id":"i*","attachment_id":"a*"}])"));
                                  }),
                                  "a*"));
    EXPECT_EQ(thrownError<OutgoingActivityError>([&] {
                  RemoteAttachment::fromWire(with(minimalObject, "file", with(fileObject, "stream_header", "*")));
              }),
              OutgoingActivityError::invalidJSONObjectForType("RemoteAttachmentFile"));
}

TEST(RemoteDimensions, ReadsBothMembers) {
    EXPECT_EQ(RemoteDimensions::fromWire(parse(R"({"width":640.7,"height":480})")), (RemoteDimensions{640, 480}));
    EXPECT_EQ(RemoteDimensions::fromWire(RemoteDimensions{3, 4}.json()), (RemoteDimensions{3, 4}));
    EXPECT_EQ(thrownError<OutgoingActivityError>([] { RemoteDimensions::fromWire(parse(R"({"width":640})")); }),
              OutgoingActivityError::invalidJSONObjectForType("RemoteDimensions"));
    EXPECT_EQ(RemoteDimensions::of(std::nullopt), std::nullopt);
    EXPECT_EQ(RemoteDimensions::of(Dimensions{1, 2}), (RemoteDimensions{1, 2}));
}

// The cases' codes are their places in the declared order, which other processes and logs see.
TEST(RemoteCodingError, CodesFollowTheDeclaredOrderAndHashingFollowsEquality) {
    using Case = RemoteCodingError::Case;
    const std::pair<Case, const char*> cases[] = {{Case::invalidJSONObjectForType, "invalidJSONObjectForType"},
                                                  {Case::missingKey, "missingKey"},
                                                  {Case::invalidJSON, "invalidJSON"},
                                                  {Case::missingDeviceID, "missingDeviceID"},
                                                  {Case::missingTimelineID, "missingTimelineID"},
                                                  {Case::unsupportedActivity, "unsupportedActivity"}};
    std::unordered_set<std::size_t> hashes;
    for (std::int64_t code = 0; const auto& [errorCase, name] : cases) {
        RemoteCodingError error(errorCase, "x");
        EXPECT_EQ(error.code(), code++) << name;
        EXPECT_EQ(error.caseName(), name);
        EXPECT_EQ(error.hash(), RemoteCodingError(errorCase, "x").hash()) << name;
        hashes.insert(error.hash());
    }
    EXPECT_EQ(hashes.size(), std::size(cases));
    EXPECT_FALSE(RemoteCodingError::invalidJSONObjectForType("Device") ==
                 RemoteCodingError::invalidJSONObjectForType("Space"));
    EXPECT_NE(RemoteCodingError::invalidJSONObjectForType("Device").hash(),
              RemoteCodingError::invalidJSONObjectForType("Space").hash());
}

}  // namespace
}  // namespace quoril::Models
