#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"

#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

using Models::OutgoingTimelineActivity;

Data HandleDeviceChallengeWorkflow::run(const Models::CurrentDevice::Challenge& challenge,
                                        const Models::CurrentDevice& device) {
    const auto plaintext = Encryption::PublicBox::open(challenge.encryptedData, device.sealingKeyPair.publicKey,
                                                       device.sealingKeyPair.privateKey);
    return Encryption::PublicSignature::sign(plaintext, device.signingKeyPair.privateKey);
}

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
                                                                     0, false, Workflow::now()));
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::SpaceKeyPairTable::insert(next, transaction);
        Database::SpaceTable::removeDevicesWithIDs({deviceID}, spaceID, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
    });
}

}  // namespace quoril::ApplicationStore
