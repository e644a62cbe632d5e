#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Base64URL/Base64URL.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

using Models::OutgoingTimelineActivity;

Data HandleDeviceChallengeWorkflow::run(const Models::CurrentDevice::Challenge& challenge,
                                        const Models::CurrentDevice& device) {
    const auto plaintext = Encryption::PublicBox::open(challenge.encryptedData, device.sealingKeyPair.publicKey,
                                                       device.sealingKeyPair.privateKey);
    return Encryption::PublicSignature::sign(plaintext, device.signingKeyPair.privateKey);
}

namespace {

// The new private key sealed for one remaining member, or none when the member's key is not a sealing key.
std::optional<std::vector<Models::RemoteEncryptedPrivateKey>> deliveredKey(const Models::SpaceKeyPair& next,
                                                                          const Data& memberPublicKey) {
    if (memberPublicKey.size() != Encryption::PublicBox::publicKeySize || memberPublicKey == next.publicKey)
        return std::nullopt;
    return std::vector<Models::RemoteEncryptedPrivateKey>{
        {Workflow::newIdentifier(), next.id, Encryption::PublicBox::seal(next.privateKey, memberPublicKey)}};
}

// The new generation for every member that stays, other than the user (whose other devices get it with the
// removal itself): an add for an existing member, which the server takes as a delivery of keys.
std::vector<Models::OutgoingActivity> keyDeliveries(const Models::SpaceKeyPair& next, const Identifier& spaceID,
                                                    const Identifier& timelineID, const Identifier& removedDeviceID,
                                                    const Models::CurrentUser& user,
                                                    const std::vector<Identifier>& deviceMembers,
                                                    SQLite::DatabaseProtocol& database) {
    std::vector<Models::OutgoingActivity> deliveries;
    const auto queue = [&](OutgoingTimelineActivity::Type type) {
        deliveries.emplace_back(OutgoingTimelineActivity(Workflow::newIdentifier(), timelineID, std::move(type), 0,
                                                         false, Workflow::nextCreationTime()));
    };
    for (const auto& accountID : Database::SpaceTable::getAccountIDsForID(spaceID, database)) {
        if (user.account() && accountID == user.account()->id) continue;
        const auto account = Database::AccountTable::getForID(accountID, database);
        if (!account) continue;
        if (auto keys = deliveredKey(next, account->sealingPublicKey))
            queue({OutgoingTimelineActivity::AddAccountToSpace{accountID, std::move(*keys)}});
    }
    for (const auto& deviceID : deviceMembers) {
        if (deviceID == removedDeviceID || deviceID == user.device().id) continue;
        const auto device = Database::DeviceTable::getForID(deviceID, database);
        if (!device) continue;
        if (auto keys = deliveredKey(next, device->sealingPublicKey))
            queue({OutgoingTimelineActivity::AddDeviceToSpace{deviceID, std::move(*keys)}});
    }
    return deliveries;
}

Data resealed(const Data& box, const Models::SpaceKeyPair& from, const Models::SpaceKeyPair& to) {
    return Encryption::PublicBox::seal(Encryption::PublicBox::open(box, from.publicKey, from.privateKey), to.publicKey);
}

// The top-level "encrypted_" members of a membership's metadata, sealed for another key pair.
JSON resealedFields(const JSON& metadata, const Models::SpaceKeyPair& from, const Models::SpaceKeyPair& to) {
    const auto* members = metadata.dictionaryValue();
    if (!members) return metadata;
    auto result = metadata;
    for (const auto& [key, value] : *members) {
        if (!key.starts_with("encrypted_") || !value.stringValue()) continue;
        const auto box = base64URLDecoded(*value.stringValue());
        if (!box) continue;
        result.set(key, JSON(base64URLEncodedString(resealed(*box, from, to))));
    }
    return result;
}

}  // namespace

std::string_view RemoveDeviceFromSpaceWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    return errorCase == Case::missingDependencies ? "missingDependencies" : "invalidSpaceKeyPairGeneration";
}

void RemoveDeviceFromSpaceWorkflow::run(const Identifier& deviceID, const Identifier& spaceID,
                                        const Models::CurrentUser& user, SQLite::DatabaseProtocol& database) {
    using Error = RemoveDeviceFromSpaceWorkflowError;
    if (!Database::SpaceTable::getForID(spaceID, database)) throw Error(Error::Case::missingDependencies);
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
    if (!timeline) throw Error(Error::Case::missingDependencies);
    const auto members = Database::SpaceTable::getDeviceIDsForID(spaceID, database);
    if (std::find(members.begin(), members.end(), deviceID) == members.end()) return;
    auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, database);
    if (pairs.empty() || pairs.front().generation < 0 ||
        pairs.front().generation == std::numeric_limits<std::int64_t>::max())
        throw Error(Error::Case::invalidSpaceKeyPairGeneration);

    auto generated = Encryption::PublicBox::makeKeyPair();
    const Models::SpaceKeyPair next{Workflow::newIdentifier(), spaceID, pairs.front().generation + 1,
                                    std::move(generated.publicKey), std::move(generated.privateKey)};
    pairs.insert(pairs.begin(), next);
    // The same recipient as every other key of the space, so that the account's other devices can open the
    // new generation too.
    const auto& recipient = user.sealingKeyPair().publicKey;
    std::vector<Models::RemoteEncryptedPrivateKey> sealed;
    sealed.reserve(pairs.size());
    for (const auto& pair : pairs)
        sealed.push_back({Workflow::newIdentifier(), pair.id, Encryption::PublicBox::seal(pair.privateKey, recipient)});

    OutgoingTimelineActivity::RemoveDeviceFromSpace payload{
        .id = deviceID, .nextPublicKey = next.remotePublicKey(), .encryptedPrivateKeys = std::move(sealed)};
    const Models::OutgoingActivity activity(OutgoingTimelineActivity(Workflow::newIdentifier(), timeline->id,
                                                                     OutgoingTimelineActivity::Type{std::move(payload)},
                                                                     0, false, Workflow::nextCreationTime()));
    // After the removal, so that the server knows the new public key when the deliveries name it.
    const auto deliveries = keyDeliveries(next, spaceID, timeline->id, deviceID, user, members, database);
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::SpaceKeyPairTable::insert(next, transaction);
        Database::SpaceTable::removeDevicesWithIDs({deviceID}, spaceID, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
        for (const auto& delivery : deliveries) Database::OutgoingActivityTable::insert(delivery, transaction);
    });
}

Identifier RemoveDeviceFromSpaceWorkflow::revertRefusedRotation(
    const Identifier& timelineID, const OutgoingTimelineActivity::RemoveDeviceFromSpace& refused,
    SQLite::DatabaseProtocol& database) {
    const auto& spaceID = refused.nextPublicKey.spaceID;
    const auto& refusedKeyID = refused.nextPublicKey.id;
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, transaction);
        const auto found = std::find_if(pairs.begin(), pairs.end(),
                                        [&](const Models::SpaceKeyPair& pair) { return pair.id == refusedKeyID; });
        if (found == pairs.end()) return;
        const auto refusedPair = *found;
        pairs.erase(found);
        transaction.write("DELETE FROM space_key_pairs WHERE id=:id AND space_id=:space_id;",
                          {{"id", SQLite::sqliteValue(refusedKeyID)}, {"space_id", SQLite::sqliteValue(spaceID)}});
        Database::SpaceTable::addDevicesWithIDs({refused.id}, spaceID, transaction);
        const Models::SpaceKeyPair* target = pairs.empty() ? nullptr : &pairs.front();

        for (const auto& queued : Database::OutgoingActivityTable::getAll(transaction)) {
            const auto* activity = std::get_if<OutgoingTimelineActivity>(&queued.value());
            if (!activity || activity->timelineID != timelineID) continue;
            auto type = activity->type;
            bool drop = false;
            const auto withoutRefusedKey = [&](std::vector<Models::RemoteEncryptedPrivateKey>& keys) {
                std::erase_if(keys, [&](const auto& key) { return key.publicKeyID == refusedKeyID; });
                drop = keys.empty();
            };
            if (auto* removal = std::get_if<OutgoingTimelineActivity::RemoveDeviceFromSpace>(&type.value)) {
                drop = removal->nextPublicKey.id == refusedKeyID;
            } else if (auto* grant = std::get_if<OutgoingTimelineActivity::AddAccountToSpace>(&type.value)) {
                withoutRefusedKey(grant->encryptedPrivateKeys);
            } else if (auto* grant = std::get_if<OutgoingTimelineActivity::AddDeviceToSpace>(&type.value)) {
                withoutRefusedKey(grant->encryptedPrivateKeys);
            } else if (auto* added = std::get_if<OutgoingTimelineActivity::AddItemToSpace>(&type.value);
                       added && added->targetPublicKeyID == refusedKeyID) {
                if (!target) throw RemoveDeviceFromSpaceWorkflowError(
                    RemoveDeviceFromSpaceWorkflowError::Case::invalidSpaceKeyPairGeneration);
                added->encryptedItemKey = resealed(added->encryptedItemKey, refusedPair, *target);
                if (added->metadata) added->metadata = resealedFields(*added->metadata, refusedPair, *target);
                added->targetPublicKeyID = target->id;
            } else if (auto* updated = std::get_if<OutgoingTimelineActivity::UpdateItemInSpaceMetadata>(&type.value);
                       updated && updated->targetPublicKeyID == refusedKeyID) {
                if (!target) throw RemoveDeviceFromSpaceWorkflowError(
                    RemoveDeviceFromSpaceWorkflowError::Case::invalidSpaceKeyPairGeneration);
                updated->metadata = resealedFields(updated->metadata, refusedPair, *target);
                updated->targetPublicKeyID = target->id;
            } else if (auto* space = std::get_if<OutgoingTimelineActivity::UpdateSpace>(&type.value);
                       space && space->encryptedMetadata && target) {
                // The space's metadata names no key: it was sealed for the refused one when that one opens it.
                try {
                    const auto opened = Encryption::PublicBox::open(*space->encryptedMetadata, refusedPair.publicKey,
                                                                    refusedPair.privateKey);
                    space->encryptedMetadata = Encryption::PublicBox::seal(opened, target->publicKey);
                } catch (const std::exception&) {
                }
            }
            if (!drop && type == activity->type) continue;
            const SQLite::Arguments byID{{"id", SQLite::sqliteValue(activity->id)}};
            if (drop) {
                transaction.write("DELETE FROM outgoing_activities WHERE id=:id;", byID);
            } else {
                auto changed = *activity;
                changed.type = std::move(type);
                auto arguments = byID;
                arguments.emplace("json", SQLite::sqliteValue(changed.json().encode()));
                transaction.write("UPDATE outgoing_activities SET json=:json WHERE id=:id;", arguments);
            }
        }
    });
    return refused.id;
}

}  // namespace quoril::ApplicationStore
