#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Sync/SpaceMerge.hpp"

#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"

namespace quoril::ApplicationStore {

using Error = CreateTimelineLinkWorkflowError;
using Models::OutgoingTimelineActivity;

std::string_view CreateTimelineLinkWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    return errorCase == Case::spaceHasZeroKeys ? "spaceHasZeroKeys" : "missingDependencies";
}

Models::TimelineLink CreateTimelineLinkWorkflow::run(const Identifier& spaceID, SQLite::DatabaseProtocol& database) {
    if (!Database::SpaceTable::getForID(spaceID, database)) throw Error(Error::Case::missingDependencies);
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
    if (!timeline) throw Error(Error::Case::missingDependencies);

    const auto now = Workflow::now();
    const Models::TimelineLink link{.id = Workflow::newIdentifier(),
                                    .timelineID = timeline->id,
                                    .generation = 0,
                                    .symmetricKey = Encryption::Symmetric::makeKey(),
                                    .keyPair = Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                    .metadata = Models::TimelineLinkMetadata::empty(),
                                    .encryptedMetadata = Models::TimelineLinkEncryptedMetadata::empty(),
                                    .isLocalOnly = true,
                                    .isJoined = true,
                                    .expiresAt = std::nullopt,
                                    .compareBase = std::nullopt,
                                    .uiVersion = 1};

    const auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, database);
    if (pairs.empty()) throw Error(Error::Case::spaceHasZeroKeys);
    const auto& target = pairs.front();

    auto encryptedLinkPrivateKey = Encryption::Symmetric::encrypt(link.keyPair.privateKey, link.symmetricKey);
    auto sealedSymmetricKey = Encryption::PublicBox::seal(link.symmetricKey, target.publicKey);
    std::vector<Models::RemoteEncryptedPrivateKey> spacePrivateKeys;
    spacePrivateKeys.reserve(pairs.size());
    for (const auto& pair : pairs)
        spacePrivateKeys.push_back(
            {Workflow::newIdentifier(), pair.id, Encryption::PublicBox::seal(pair.privateKey, link.keyPair.publicKey)});
    const auto metadataText = link.encryptedMetadata.toJSON().encode();
    auto sealedMetadata =
        Encryption::PublicBox::seal(Data(metadataText.begin(), metadataText.end()), link.keyPair.publicKey);

    OutgoingTimelineActivity::CreateTimelineLink payload{
        .id = link.id,
        .keyPair = Models::RemoteKeyPair{link.keyPair.publicKey, std::move(encryptedLinkPrivateKey)},
        .symmetricKey = std::move(sealedSymmetricKey),
        .targetPublicKeyID = target.id,
        .encryptedSpacePrivateKeys = std::move(spacePrivateKeys),
        .encryptedMetadata = std::move(sealedMetadata)};
    const Models::OutgoingActivity activity(OutgoingTimelineActivity(
        Workflow::newIdentifier(), timeline->id, OutgoingTimelineActivity::Type{std::move(payload)}, 0, false, now));

    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::TimelineLinkTable::insert(link, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
    });
    return link;
}

std::function<void(SQLite::DatabaseProtocol&)> CreateTimelineLinkWorkflow::handleRemoteCreate(
    const Models::RemoteTimelineLink& remoteTimelineLink, const Data& encryptedLinkKey,
    const Identifier& targetPublicKeyID, SQLite::DatabaseProtocol& database) {
    if (remoteTimelineLink.deletedAt) return [](SQLite::DatabaseProtocol&) {};
    const auto keyPair = Database::SpaceKeyPairTable::getForID(targetPublicKeyID, database);
    if (!keyPair) throw AppError::processActivitiesError("create_timeline_link_activity");
    const auto symmetricKey = Encryption::PublicBox::open(encryptedLinkKey, keyPair->publicKey, keyPair->privateKey);
    auto privateKey = Encryption::Symmetric::decrypt(remoteTimelineLink.keyPair.encryptedPrivateKey, symmetricKey);
    auto merged = Merge::timelineLinks(Database::TimelineLinkTable::getForID(remoteTimelineLink.id, database),
                                       remoteTimelineLink, symmetricKey,
                                       Models::KeyPair(remoteTimelineLink.keyPair.publicKey, std::move(privateKey)));
    return [merged = std::move(merged)](SQLite::DatabaseProtocol& transaction) {
        Database::TimelineLinkTable::upsert(merged, transaction);
    };
}

}  // namespace quoril::ApplicationStore
