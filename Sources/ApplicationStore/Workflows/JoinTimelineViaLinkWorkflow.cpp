#include "ApplicationStore/Workflows/JoinTimelineViaLinkWorkflow.hpp"

#include "ApplicationStore/Helpers/KeyPairCheck.hpp"

#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"

#include <map>

namespace quoril::ApplicationStore {

using Error = JoinTimelineViaLinkWorkflowError;

std::string_view JoinTimelineViaLinkWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::alreadyJoined: return "alreadyJoined";
        case Case::invalidTimelineLinkType: return "invalidTimelineLinkType";
        case Case::missingSpaceKeyPair: return "missingSpaceKeyPair";
    }
    return "alreadyJoined";
}

namespace {

JSON decodedJSON(const Data& bytes) {
    return JSON::decode(std::string(bytes.begin(), bytes.end()));
}

JoinAnswer join(const Models::RemoteTimelineLink& remote, const Data& key, const Models::CurrentUser& user,
                Database::Database& database) {
    const auto timelineID = remote.timelineID();
    if (auto local = Database::TimelineLinkTable::getForID(remote.id, database); local && local->isJoined)
        throw Error(Error::Case::alreadyJoined);
    if (auto local = Database::TimelineTable::getForID(timelineID, database); local && local->isJoined)
        throw Error(Error::Case::alreadyJoined);
    const auto* full = std::get_if<Models::RemoteTimelineLink::Full>(&remote.type);
    if (!full) throw Error(Error::Case::invalidTimelineLinkType);

    const Models::KeyPair linkKeyPair(remote.keyPair.publicKey,
                                      Encryption::Symmetric::decrypt(remote.keyPair.encryptedPrivateKey, key));
    const auto metadata = remote.metadata ? Models::TimelineLinkMetadata::fromJSON(*remote.metadata)
                                          : Models::TimelineLinkMetadata::empty();
    const auto encryptedMetadata =
        remote.encryptedMetadata
            ? Models::TimelineLinkEncryptedMetadata::fromJSON(decodedJSON(Encryption::PublicBox::open(
                  *remote.encryptedMetadata, linkKeyPair.publicKey, linkKeyPair.privateKey)))
            : Models::TimelineLinkEncryptedMetadata::empty();

    const auto& remoteSpace = full->timeline.space;
    std::map<Identifier, Models::RemotePublicKey> publicKeys;
    if (remoteSpace.publicKeys)
        for (const auto& publicKey : *remoteSpace.publicKeys) publicKeys.insert_or_assign(publicKey.id, publicKey);
    std::vector<Models::SpaceKeyPair> pairs;
    for (const auto& encrypted : full->encryptedSpacePrivateKeys) {
        auto publicKey = publicKeys.find(encrypted.publicKeyID);
        if (publicKey == publicKeys.end()) continue;
        auto privateKey =
            Encryption::PublicBox::open(encrypted.encryptedData, linkKeyPair.publicKey, linkKeyPair.privateKey);
        // A private key that is not the public key's would make everything sealed for the space unreadable.
        if (!isMatchingBoxKeyPair(publicKey->second.data, privateKey)) continue;
        pairs.push_back(Models::SpaceKeyPair{publicKey->second.id, remoteSpace.id, publicKey->second.generation,
                                             publicKey->second.data, std::move(privateKey)});
    }

    const Models::TimelineLink link{
        .id = remote.id,
        .timelineID = timelineID,
        .generation = remote.generation,
        .symmetricKey = key,
        .keyPair = linkKeyPair,
        .metadata = metadata,
        .encryptedMetadata = encryptedMetadata,
        .isLocalOnly = true,
        .isJoined = false,
        .expiresAt = remote.expiresAt,
        .compareBase = Models::TimelineLink::CompareBase{metadata, encryptedMetadata, remote.expiresAt},
        .uiVersion = 1};
    const auto timeline = Models::Timeline::fromRemote(full->timeline, false, false, false);
    if (pairs.empty()) throw Error(Error::Case::missingSpaceKeyPair);

    const auto spaceMetadata =
        remoteSpace.encryptedMetadata
            ? Models::SpaceEncryptedMetadata::fromJSON(decodedJSON(Encryption::PublicBox::open(
                  *remoteSpace.encryptedMetadata, pairs.front().publicKey, pairs.front().privateKey)))
            : Models::SpaceEncryptedMetadata::empty();
    const auto space = Models::Space::fromRemote(remoteSpace, spaceMetadata, false);

    const auto challenge =
        Encryption::PublicBox::open(full->challenge.encryptedData, linkKeyPair.publicKey, linkKeyPair.privateKey);
    auto signature = Encryption::PublicSignature::sign(challenge, user.device().signingKeyPair.privateKey);
    std::vector<Models::RemoteEncryptedPrivateKey> sealed;
    sealed.reserve(pairs.size());
    for (const auto& pair : pairs)
        sealed.push_back({Workflow::newIdentifier(), pair.id,
                          Encryption::PublicBox::seal(pair.privateKey, user.sealingKeyPair().publicKey)});

    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::ActivityTable::deleteAllWithTimelineID(timeline.id, transaction);
        Database::TimelineLinkTable::upsert(link, transaction);
        Database::TimelineTable::upsert(timeline, transaction);
        Database::TimelineTable::update(false, false, timeline.id, transaction);
        Database::SpaceTable::upsert(space, transaction);
        for (const auto& pair : pairs) Database::SpaceKeyPairTable::upsert(pair, transaction);
    });
    return {std::move(signature), std::move(sealed)};
}

}  // namespace

Task<JoinAnswer> JoinTimelineViaLinkWorkflow::run(Models::RemoteTimelineLink link, Data key, Models::CurrentUser user,
                                                  std::shared_ptr<Database::Database> database) {
    co_return join(link, key, user, *database);
}

}  // namespace quoril::ApplicationStore
