#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"

#include "ApplicationStore/Helpers/KeyPairCheck.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"

#include <algorithm>
#include <map>

namespace quoril::ApplicationStore {

using Models::OutgoingDeviceActivity;
using CreateTimeline = OutgoingDeviceActivity::CreateTimeline;

namespace {

JSON decodedJSON(const Data& bytes) {
    return JSON::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

Models::Space CreateSpaceWorkflow::createLocally(const Identifier& id, const std::string& name,
                                                 Models::Space::Theme theme, const Models::CurrentUser& user,
                                                 SQLite::DatabaseProtocol& database) {
    const auto now = Workflow::now();
    auto generated = Encryption::PublicBox::makeKeyPair();
    const Models::SpaceKeyPair keyPair{Workflow::newIdentifier(), id, 0, std::move(generated.publicKey),
                                       std::move(generated.privateKey)};

    const auto& account = user.account();
    const Models::Timeline timeline{
        Workflow::newIdentifier(), id, account ? std::optional(account->id) : std::nullopt, 0, true, true, false};

    const Models::Space space{.id = id,
                              .parentID = std::nullopt,
                              .generation = 0,
                              .name = name,
                              .theme = theme,
                              .background = std::nullopt,
                              .isPinned = false,
                              .isMoodboard = false,
                              .isAccountSpace = false,
                              .isGroupedByDay = false,
                              .metadata = Models::SpaceMetadata::empty(),
                              .encryptedMetadata = Models::SpaceEncryptedMetadata::empty(),
                              .sortItemsBy = Models::ItemsSortingMode::createdAt,
                              .localViewedAt = now,
                              .compareBase = std::nullopt,
                              .emailAddress = std::nullopt,
                              .uiVersion = 1};

    // Sealed for the user's own sealing key, so that the account's other devices can open it too.
    auto sealedPrivateKey = Encryption::PublicBox::seal(keyPair.privateKey, user.sealingKeyPair().publicKey);
    const auto deviceID = user.device().id;
    auto metadata = Workflow::sealedMetadata(space.encryptedMetadata, keyPair.publicKey);

    CreateTimeline payload{
        CreateTimeline::Timeline{timeline.id},
        CreateTimeline::Space{id, name, std::string(theme.rawValue()), std::move(metadata)},
        CreateTimeline::PublicKey{keyPair.id, keyPair.publicKey, 0},
        CreateTimeline::EncryptedPrivateKey{Workflow::newIdentifier(), keyPair.id, std::move(sealedPrivateKey)}};
    const Models::OutgoingActivity activity(OutgoingDeviceActivity(
        Workflow::newIdentifier(), deviceID, OutgoingDeviceActivity::Type{std::move(payload)}, 0, false, now));

    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::TimelineTable::insert(timeline, transaction);
        Database::SpaceKeyPairTable::insert(keyPair, transaction);
        Database::SpaceTable::insert(space, transaction);
        if (account)
            Database::SpaceTable::addAccountsWithIDs({account->id}, id, transaction);
        else
            Database::SpaceTable::addDevicesWithIDs({deviceID}, id, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
    });
    return space;
}

std::function<void(SQLite::DatabaseProtocol&)> CreateSpaceWorkflow::storeRemoteSpace(
    const Models::KeyPair& sealingKeyPair, const Models::RemoteTimeline& timeline,
    const std::vector<Models::RemoteEncryptedPrivateKey>& privateKeys, bool isAccountTimeline,
    SQLite::DatabaseProtocol& database) {
    const auto& remoteSpace = timeline.space;
    std::map<Identifier, Models::RemotePublicKey> publicKeys;
    if (remoteSpace.publicKeys)
        for (const auto& publicKey : *remoteSpace.publicKeys) publicKeys.insert_or_assign(publicKey.id, publicKey);
    std::vector<Models::SpaceKeyPair> pairs;
    for (const auto& encrypted : privateKeys) {
        const auto publicKey = publicKeys.find(encrypted.publicKeyID);
        if (publicKey == publicKeys.end()) continue;
        auto privateKey =
            Encryption::PublicBox::open(encrypted.encryptedData, sealingKeyPair.publicKey, sealingKeyPair.privateKey);
        if (!isMatchingBoxKeyPair(publicKey->second.data, privateKey)) continue;
        pairs.push_back(Models::SpaceKeyPair{publicKey->second.id, remoteSpace.id, publicKey->second.generation,
                                             publicKey->second.data, std::move(privateKey)});
    }
    if (pairs.empty()) throw Error("CreateSpaceWorkflowError", 0, "missingSpaceKeyPair");
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& first, const auto& second) { return first.generation > second.generation; });
    // A key rotation hands out the new generation while the space's metadata stays sealed for an older one
    // until the space is next updated, and a delivery may carry the new generation alone: the metadata opens
    // with the newest pair, delivered or already stored, that opens it.
    auto metadata = Models::SpaceEncryptedMetadata::empty();
    if (remoteSpace.encryptedMetadata) {
        auto candidates = pairs;
        for (auto& stored : Database::SpaceKeyPairTable::getAllForSpaceID(remoteSpace.id, database))
            candidates.push_back(std::move(stored));
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& first, const auto& second) { return first.generation > second.generation; });
        std::optional<Data> opened;
        std::exception_ptr failure;
        for (const auto& candidate : candidates) {
            try {
                opened = Encryption::PublicBox::open(*remoteSpace.encryptedMetadata, candidate.publicKey,
                                                     candidate.privateKey);
                break;
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (!opened) std::rethrow_exception(failure);
        metadata = Models::SpaceEncryptedMetadata::fromJSON(decodedJSON(*opened));
    }
    auto space = Models::Space::fromRemote(remoteSpace, metadata, isAccountTimeline);
    auto local = Models::Timeline::fromRemote(timeline, false, true, isAccountTimeline);
    return [space = std::move(space), local = std::move(local),
            pairs = std::move(pairs)](SQLite::DatabaseProtocol& transaction) {
        Database::SpaceTable::upsert(space, transaction);
        Database::TimelineTable::upsert(local, transaction);
        for (const auto& pair : pairs) Database::SpaceKeyPairTable::upsert(pair, transaction);
    };
}

}  // namespace quoril::ApplicationStore
