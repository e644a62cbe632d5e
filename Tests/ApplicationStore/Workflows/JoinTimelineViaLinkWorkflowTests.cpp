#include "ApplicationStore/Workflows/JoinTimelineViaLinkWorkflow.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Link = Models::RemoteTimelineLink;

// A link to a space of two generations as the server hands it out, made with the link's own keys.
struct LinkFixture {
    Data linkKey = Encryption::Symmetric::makeKey();
    Models::KeyPair linkPair = boxKeyPair();
    std::vector<Models::SpaceKeyPair> spacePairs;
    Data challenge = Data(32, 0x42);
    std::optional<Link> link;

    LinkFixture() {
        const auto spaceID = Identifier::random(16);
        std::vector<Models::RemotePublicKey> publicKeys;
        std::vector<Models::RemoteEncryptedPrivateKey> privateKeys;
        for (std::int64_t generation : {1, 0}) {
            auto keys = boxKeyPair();
            spacePairs.push_back({Identifier::random(16), spaceID, generation, keys.publicKey, keys.privateKey});
            publicKeys.push_back(spacePairs.back().remotePublicKey());
            privateKeys.push_back({Identifier::random(16), spacePairs.back().id,
                                   Encryption::PublicBox::seal(keys.privateKey, linkPair.publicKey)});
        }
        const auto metadataText = std::string(R"({"version": 1, "note": "shared"})");
        Models::RemoteSpace space{
            spaceID,
            std::nullopt,
            1,
            "Trip",
            "blue.2",
            publicKeys,
            std::nullopt,
            JSON::decode(R"({"version": 1})"),
            Encryption::PublicBox::seal(Data(metadataText.begin(), metadataText.end()), spacePairs.front().publicKey),
            std::nullopt};
        Models::RemoteTimeline timeline{Identifier::random(16), 5, space, Identifier::random(16), std::nullopt};
        link.emplace(Link{
            Identifier::random(16), 1,
            Models::RemoteKeyPair{linkPair.publicKey, Encryption::Symmetric::encrypt(linkPair.privateKey, linkKey)},
            Link::Full{
                Link::Challenge{Identifier::random(16), Encryption::PublicBox::seal(challenge, linkPair.publicKey)},
                timeline, privateKeys},
            std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    Link::Full& full() { return std::get<Link::Full>(link->type); }
};

class JoinThroughLink : public WorkflowFixture {};

TEST_F(JoinThroughLink, StoresTheSpaceNotYetJoinedAndAnswersWithKeysSealedForTheAccount) {
    LinkFixture fixture;
    const auto user = accountUser();
    const auto [signature, sealed] =
        MainLoop::runUntilComplete(JoinTimelineViaLinkWorkflow::run(*fixture.link, fixture.linkKey, user, database));

    EXPECT_TRUE(
        Encryption::PublicSignature::verify(fixture.challenge, signature, user.device().signingKeyPair.publicKey));
    ASSERT_EQ(sealed.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(sealed[index].publicKeyID, fixture.spacePairs[index].id);
        EXPECT_EQ(openedByPeer(sealed[index].encryptedData, user.sealingKeyPair().publicKey,
                               user.sealingKeyPair().privateKey),
                  base64URLEncodedString(fixture.spacePairs[index].privateKey));
    }
    const auto& remoteTimeline = fixture.full().timeline;
    auto timeline = Database::TimelineTable::getForSpaceID(remoteTimeline.space.id, *database);
    ASSERT_TRUE(timeline);
    EXPECT_FALSE(timeline->isJoined);
    EXPECT_FALSE(timeline->isLocalOnly);
    EXPECT_EQ(timeline->ownerID, remoteTimeline.ownerID);
    auto link = Database::TimelineLinkTable::getForID(fixture.link->id, *database);
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->isJoined);
    EXPECT_EQ(link->symmetricKey, fixture.linkKey);
    EXPECT_EQ(link->keyPair, fixture.linkPair);
    auto space = Database::SpaceTable::getForID(remoteTimeline.space.id, *database);
    ASSERT_TRUE(space);
    EXPECT_EQ(member(space->encryptedMetadata.toJSON(), "note"), JSON("shared"));
    EXPECT_EQ(Database::SpaceKeyPairTable::getAllForSpaceID(space->id, *database), fixture.spacePairs);

    // Joined now on this device: a second join is refused before any key is touched.
    Database::TimelineTable::update(true, std::nullopt, timeline->id, *database);
    try {
        MainLoop::runUntilComplete(JoinTimelineViaLinkWorkflow::run(*fixture.link, Data(3, 0), user, database));
        ADD_FAILURE() << "joined twice";
    } catch (const JoinTimelineViaLinkWorkflowError& error) {
        EXPECT_EQ(error.caseName(), "alreadyJoined");
    }
}

TEST_F(JoinThroughLink, ARefusedJoinStoresNothing) {
    struct Case {
        const char* label;
        std::function<void(LinkFixture&)> spoil;
        const char* expected;  // the error's case, or "other" for an error of the encryption layer
    };
    const std::vector<Case> cases{
        {"partial link", [](LinkFixture& f) { f.link->type = Link::Partial{Identifier::random(16)}; },
         "invalidTimelineLinkType"},
        {"no key names a listed public key",
         [](LinkFixture& f) {
             for (auto& key : f.full().encryptedSpacePrivateKeys) key.publicKeyID = Identifier::random(16);
         },
         "missingSpaceKeyPair"},
        {"private keys that are not the public keys'",
         [](LinkFixture& f) {
             for (auto& key : f.full().encryptedSpacePrivateKeys)
                 key.encryptedData = Encryption::PublicBox::seal(boxKeyPair().privateKey, f.linkPair.publicKey);
         },
         "missingSpaceKeyPair"},
        {"wrong link key", [](LinkFixture& f) { f.linkKey = Encryption::Symmetric::makeKey(); }, "other"},
    };
    for (const auto& [label, spoil, expected] : cases) {
        SCOPED_TRACE(label);
        LinkFixture fixture;
        spoil(fixture);
        std::string outcome = "ok";
        try {
            MainLoop::runUntilComplete(
                JoinTimelineViaLinkWorkflow::run(*fixture.link, fixture.linkKey, deviceUser(), database));
        } catch (const JoinTimelineViaLinkWorkflowError& error) {
            outcome = error.caseName();
        } catch (...) {
            outcome = "other";
        }
        EXPECT_EQ(outcome, expected);
        for (const auto* table : {"timeline_links", "timelines", "spaces", "space_key_pairs"})
            EXPECT_EQ(count(table), 0) << table;
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
