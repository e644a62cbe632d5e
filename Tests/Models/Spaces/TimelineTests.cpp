#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Models/Spaces/TimelineLink.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

const JSON spaceObject = parse(R"({"id":"c3BhY2U","generation":1,"name":"Garden","theme":"green.2"})");
const JSON timelineObject = JSON::dictionary({{"id", "dGltZWxpbmU"},
                                              {"activity_offset", 12},
                                              {"space", spaceObject},
                                              {"owner_id", "b3duZXI"},
                                              {"deleted_at", "2024-03-07T10:11:12.123456Z"}});
const JSON keyPairObject = parse(R"({"public_key":"AQI","encrypted_private_key":"AwQ"})");
const JSON partialObject =
    JSON::dictionary({{"id", "bGluaw"}, {"generation", 2}, {"keypair", keyPairObject}, {"timeline_id", "dGltZWxpbmU"}});
const JSON fullObject =
    JSON::dictionary({{"id", "bGluaw"},
                      {"generation", 2},
                      {"keypair", keyPairObject},
                      {"challenge", parse(R"({"id":"Y2hhbGxlbmdl","encrypted_data":"BQY"})")},
                      {"timeline", timelineObject},
                      {"encrypted_space_private_keys",
                       JSON::array({parse(R"({"id":"ZW50cnk","public_key_id":"a2V5","encrypted_data":"BAUG"})")})},
                      {"metadata", parse(R"({"version":1,"label":"Team"})")},
                      {"encrypted_metadata", "BwgJ"},
                      {"expires_at", "2024-04-01T00:00:00.000000Z"},
                      {"deleted_at", "2024-05-01T00:00:00.000000Z"}});

RemoteCodingError formError(const char* word) {
    return RemoteCodingError::invalidJSONObjectForType(word);
}

TEST(RemoteTimeline, ReadsInItsCheckOrder) {
    RemoteTimeline timeline = RemoteTimeline::fromWire(timelineObject);
    EXPECT_EQ(timeline.activityOffset, 12);
    EXPECT_EQ(timeline.space, RemoteSpace::fromWire(spaceObject));
    EXPECT_EQ(timeline.ownerID, Identifier::fromBase64URLEncoded("b3duZXI"));
    EXPECT_EQ(timeline.deletedAt, dateAt(1709806272123456));
    EXPECT_EQ(RemoteTimeline::fromWire(with(timelineObject, "activity_offset", 7.9)).activityOffset, 7);
    EXPECT_EQ(RemoteTimeline::fromWire(with(timelineObject, "owner_id", 3)).ownerID, std::nullopt);
    for (const JSON& deleted : {JSON("later"), JSON(5)})
        EXPECT_EQ(RemoteTimeline::fromWire(with(timelineObject, "deleted_at", deleted)).deletedAt, std::nullopt);

    for (const JSON& object : {JSON::dictionary(), with(timelineObject, "space", std::nullopt),
                               with(timelineObject, "space", "c3BhY2U"), with(timelineObject, "activity_offset", "12")})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteTimeline::fromWire(object); }), formError("Timeline"));
    JSON badIDs = with(with(timelineObject, "id", "t!"), "owner_id", "o!");
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { RemoteTimeline::fromWire(badIDs); }), "o!"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemoteTimeline::fromWire(with(badIDs, "owner_id", std::nullopt)); }),
        "t!"));
    EXPECT_EQ(thrownError<RemoteCodingError>(
                  [&] { RemoteTimeline::fromWire(with(timelineObject, "space", JSON::dictionary())); }),
              formError("RemoteSpace"));
}

TEST(RemoteTimeline, WritesPresentKeysAndCodesTheSameValue) {
    RemoteTimeline timeline = RemoteTimeline::fromWire(timelineObject);
    EXPECT_EQ(timeline.json(), timelineObject);
    EXPECT_EQ(RemoteTimeline::fromWire(timeline.json()), timeline);
    EXPECT_EQ(RemoteTimeline::fromJSON(timeline.toJSON()), timeline);

    RemoteTimeline bare{timeline.id, 3, timeline.space, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.json(), JSON::dictionary({{"id", "dGltZWxpbmU"}, {"activity_offset", 3}, {"space", spaceObject}}));
    EXPECT_EQ(bare.toJSON().find("owner_id"), nullptr);
    EXPECT_EQ(RemoteTimeline::fromJSON(with(bare.toJSON(), "owner_id", nullptr)), bare);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { RemoteTimeline::fromJSON(with(bare.toJSON(), "space", std::nullopt)); }),
        DecodingError::Case::keyNotFound));

    Timeline local = Timeline::fromRemote(timeline, false, true, false);
    EXPECT_EQ(local, (Timeline{timeline.id, timeline.space.id, timeline.ownerID, 12, false, true, false}));
    Timeline account = local;
    account.isAccountTimeline = true;
    EXPECT_NE(account, local);
}

TEST(RemoteTimelineLink, ReadsFullOrPartialInItsCheckOrder) {
    RemoteTimelineLink partial = RemoteTimelineLink::fromWire(partialObject);
    EXPECT_TRUE(std::holds_alternative<RemoteTimelineLink::Partial>(partial.type));
    EXPECT_EQ(partial.timelineID(), Identifier::fromBase64URLEncoded("dGltZWxpbmU"));
    EXPECT_FALSE(partial.encryptedPrivateKeys() || partial.metadata || partial.encryptedMetadata || partial.expiresAt ||
                 partial.deletedAt);
    EXPECT_EQ(partial.keyPair, (RemoteKeyPair{Data{1, 2}, Data{3, 4}}));

    RemoteTimelineLink full = RemoteTimelineLink::fromWire(with(fullObject, "timeline_id", "b3RoZXI"));
    EXPECT_EQ(full.timelineID(), Identifier::fromBase64URLEncoded("dGltZWxpbmU"));
    EXPECT_EQ(full.encryptedPrivateKeys()->size(), 1u);
    EXPECT_EQ(full.encryptedMetadata, (Data{7, 8, 9}));
    EXPECT_EQ(RemoteTimelineLink::fromWire(with(fullObject, "encrypted_space_private_keys", JSON::array()))
                  .encryptedPrivateKeys(),
              std::vector<RemoteEncryptedPrivateKey>{});

    JSON noKeys = with(with(fullObject, "encrypted_space_private_keys", std::nullopt), "timeline_id", "b3RoZXI");
    EXPECT_EQ(RemoteTimelineLink::fromWire(noKeys).timelineID(), Identifier::fromBase64URLEncoded("b3RoZXI"));
    EXPECT_EQ(RemoteTimelineLink::fromWire(with(partialObject, "metadata", parse("[1]"))).metadata, std::nullopt);
    EXPECT_EQ(RemoteTimelineLink::fromWire(with(partialObject, "encrypted_metadata", "a*")).encryptedMetadata,
              std::nullopt);

    const struct {
        JSON object;
        RemoteCodingError error;
    } failures[] = {
        {with(noKeys, "timeline_id", std::nullopt), formError("TimelineLink")},
        {with(with(partialObject, "timeline_id", 5), "id", "l!"), formError("TimelineLink")},
        {with(partialObject, "keypair", "AQI"), formError("TimelineLink")},
        {with(partialObject, "generation", "2"), formError("TimelineLink")},
        {with(with(fullObject, "timeline", with(timelineObject, "space", std::nullopt)), "timeline_id", "b3RoZXI"),
         formError("Timeline")},
        {with(fullObject, "challenge", parse(R"({"id":"Y2g"})")), formError("Challenge")},
        {with(partialObject, "keypair", with(keyPairObject, "encrypted_private_key", std::nullopt)),
         formError("Keypair")},
    };
    for (const auto& [object, error] : failures)
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteTimelineLink::fromWire(object); }), error)
            << object.encode();
    // The key pair is checked last: a bad identifier wins over it, and a bad timeline identifier over that.
    JSON badKeyPair = with(partialObject, "keypair", JSON::dictionary());
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemoteTimelineLink::fromWire(with(badKeyPair, "id", "l!")); }), "l!"));
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] {
                                      RemoteTimelineLink::fromWire(
                                          with(with(badKeyPair, "id", "l!"), "timeline_id", "t!"));
                                  }),
                                  "t!"));
}

// Dates after 2262 or before 1677 are valid on the wire though Date cannot hold them: they read as the
// distant future or past, so a link expiring in 2300 still expires and a record deleted then stays deleted.
TEST(RemoteTimelineLink, DatesBeyondWhatDateHoldsReadAsTheDistantDates) {
    for (auto [text, date] : {std::pair{"2300-01-01T00:00:00.000000Z", distantFuture},
                              std::pair{"1600-01-01T00:00:00.000000Z", distantPast}}) {
        RemoteTimelineLink link =
            RemoteTimelineLink::fromWire(with(with(fullObject, "expires_at", text), "deleted_at", text));
        EXPECT_EQ(link.expiresAt, date) << text;
        EXPECT_EQ(link.deletedAt, date) << text;
        RemoteTimeline timeline = RemoteTimeline::fromWire(with(timelineObject, "deleted_at", text));
        EXPECT_EQ(timeline.deletedAt, date) << text;
        // Written again, the distant date reads back as itself.
        EXPECT_EQ(RemoteTimelineLink::fromWire(link.json()), link) << text;
    }
}

TEST(RemoteTimelineLink, WritesExpiryAsNullAndRoundTrips) {
    RemoteTimelineLink partial = RemoteTimelineLink::fromWire(partialObject);
    EXPECT_EQ(partial.json().encode(),
              R"({"expires_at":null,"generation":2,"id":"bGluaw","keypair":{"encrypted_private_key":"AwQ",)"
              R"("public_key":"AQI"},"timeline_id":"dGltZWxpbmU"})");
    EXPECT_EQ(RemoteTimelineLink::fromWire(partial.json()), partial);

    RemoteTimelineLink full = RemoteTimelineLink::fromWire(fullObject);
    EXPECT_EQ(full.json(), fullObject);
    EXPECT_EQ(RemoteTimelineLink::fromWire(full.json()), full);
    EXPECT_NE(std::hash<RemoteTimelineLink>()(full), std::hash<RemoteTimelineLink>()(partial));

    full.metadata = JSON(3);
    EXPECT_EQ(full.json().find("metadata"), nullptr);
}

TEST(TimelineLinkMetadata, ChecksTheVersionAndReadsTheOlderStoredForm) {
    using Error = TimelineLinkEncryptedMetadata::DecodingError;
    EXPECT_EQ(TimelineLinkMetadata::empty().toJSON(), parse(R"({"version":1})"));
    EXPECT_EQ(TimelineLinkEncryptedMetadata::empty().version(), 1);
    EXPECT_EQ(TimelineLinkMetadata::fromJSON(parse(R"({"dictionary":{"version":3}})")).json(),
              parse(R"({"version":3})"));
    EXPECT_EQ(TimelineLinkMetadata(parse(R"({"version":1.5,"label":"x","n":2.5,"o":{}})")).version(), 1);
    TimelineLinkMetadata lookups(parse(R"({"version":1,"label":"x","n":2.5,"o":{}})"));
    EXPECT_EQ(lookups.text("label"), "x");
    EXPECT_EQ(lookups.integer("n"), 2);
    EXPECT_EQ(lookups.dictionary("o"), JSON::dictionary());
    EXPECT_EQ(lookups.text("n"), std::nullopt);
    for (const char* text : {R"({"dictionary":{}})", R"({"version":"1"})"}) {
        auto error = thrownError<Error>([&] { TimelineLinkEncryptedMetadata::fromJSON(parse(text)); });
        EXPECT_TRUE(error && error->errorCase() == JSONDocumentErrorCase::missingVersion) << text;
    }
    auto invalid = thrownError<Error>([] { TimelineLinkEncryptedMetadata(parse("[]")); });
    EXPECT_TRUE(invalid && invalid->errorCase() == JSONDocumentErrorCase::invalidJSON);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { TimelineLinkMetadata::fromJSON(parse("[]")); }),
                                DecodingError::Case::typeMismatch, "Expected JSON object"));
}

TEST(TimelineLink, FromTheServerHasNoLocalChangesAndGoesBackPartial) {
    RemoteTimelineLink remote = RemoteTimelineLink::fromWire(fullObject);
    TimelineLinkMetadata metadata(*remote.metadata);
    TimelineLink link = TimelineLink::fromRemote(remote, Data(32, 0x5A), KeyPair(Data{1, 2}, Data(32, 0x77)), metadata,
                                                 TimelineLinkEncryptedMetadata::empty());
    EXPECT_FALSE(link.isLocalOnly);
    EXPECT_TRUE(link.isJoined);
    EXPECT_EQ(link.uiVersion, 1);
    EXPECT_EQ(link.timelineID, remote.timelineID());
    EXPECT_EQ(link.expiresAt, remote.expiresAt);
    EXPECT_FALSE(link.hasLocalChanges());

    const std::function<void(TimelineLink&)> unchanged[] = {
        [](TimelineLink& changed) { changed.uiVersion = 4; },
        [](TimelineLink& changed) { changed.isJoined = false; },
        [](TimelineLink& changed) { changed.generation = 9; },
        [](TimelineLink& changed) {
            changed.metadata = TimelineLinkMetadata(parse(R"({"label":"Team","version":1})"));
        },
    };
    for (const auto& change : unchanged) {
        TimelineLink changed = link;
        change(changed);
        EXPECT_FALSE(changed.hasLocalChanges());
    }
    const std::function<void(TimelineLink&)> changes[] = {
        [](TimelineLink& changed) { changed.expiresAt.reset(); },
        [](TimelineLink& changed) { changed.expiresAt = dateAt(1); },
        [](TimelineLink& changed) { changed.metadata = TimelineLinkMetadata::empty(); },
        [](TimelineLink& changed) {
            changed.encryptedMetadata = TimelineLinkEncryptedMetadata(parse(R"({"version":2})"));
        },
        [](TimelineLink& changed) { changed.compareBase.reset(); },
    };
    for (const auto& change : changes) {
        TimelineLink changed = link;
        change(changed);
        EXPECT_TRUE(changed.hasLocalChanges());
    }
    TimelineLink neverExpires = link;
    neverExpires.expiresAt.reset();
    neverExpires.compareBase->expiresAt.reset();
    EXPECT_FALSE(neverExpires.hasLocalChanges());

    TimelineLink touched = link;
    touched.uiVersion = 2;
    EXPECT_NE(touched, link);

    RemoteTimelineLink back = link.remoteTimelineLink(RemoteKeyPair{Data{1, 2}, Data{9}}, Data{4});
    ASSERT_TRUE(std::holds_alternative<RemoteTimelineLink::Partial>(back.type));
    EXPECT_EQ(back.timelineID(), link.timelineID);
    EXPECT_EQ(back.expiresAt, link.expiresAt);
    EXPECT_EQ(back.deletedAt, std::nullopt);
    EXPECT_EQ(back.metadata, metadata.json());
    EXPECT_EQ(back.encryptedMetadata, Data{4});
    EXPECT_EQ(back.keyPair.encryptedPrivateKey, Data{9});
}

TEST(TimelineLink, DescriptionNeverShowsTheKeys) {
    RemoteTimelineLink remote = RemoteTimelineLink::fromWire(partialObject);
    TimelineLink link = TimelineLink::fromRemote(remote, Data(32, 0xFB), KeyPair(Data{1, 2}, Data(32, 0xFC)),
                                                 TimelineLinkMetadata::empty(), TimelineLinkEncryptedMetadata::empty());
    std::string description = link.description();
    EXPECT_NE(description.find("symmetricKey: <redacted, 32 bytes>"), std::string::npos);
    EXPECT_EQ(description.find("-_v7"), std::string::npos);  // the secret key's base64url text
    EXPECT_EQ(description.find("_Pz8"), std::string::npos);  // the private key's
}

}  // namespace
}  // namespace quoril::Models
