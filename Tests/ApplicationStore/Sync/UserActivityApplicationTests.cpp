#include "ApplicationStore/Sync/ActivityProcessor.hpp"

#include "ApplicationStore/Sync/ActivityTestSupport.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::AccountActivity;
using Models::DeviceActivity;

class UserActivityApplicationTest : public ActivityFixture {
public:
    // The server form of the account, naming the given sealing public key; its metadata sealed to the account's.
    Models::RemoteCurrentAccount serverForm(const Models::CurrentAccount& account, const Data& sealingPublicKey) {
        const auto plaintext = account.encryptedMetadata.toJSON().encode();
        auto remote = account.remote(
            Encryption::PublicBox::seal(Data(plaintext.begin(), plaintext.end()), account.sealingKeyPair.publicKey),
            Encryption::Symmetric::encrypt(account.sealingKeyPair.privateKey, accountKey),
            Encryption::Symmetric::encrypt(account.signingKeyPair.privateKey, accountKey));
        remote.sealingPublicKey = sealingPublicKey;
        return remote;
    }

    Authentication::Authentication signedIn(const Models::CurrentUser& user) {
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentDevice(user.device());
        authentication.setCurrentAccount(user.account());
        return authentication;
    }

    template <typename Activity>
    void apply(const ActivityProcessor& processor, const Activity& activity, const Models::CurrentUser& user) {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            if constexpr (std::is_same_v<Activity, AccountActivity>) {
                processor.applyAccountActivity(activity, *user.account(), transaction);
            } else {
                processor.applyDeviceActivity(activity, user.device(), transaction);
            }
        });
    }

    Data accountKey = Encryption::Symmetric::makeKey();
};

TEST_F(UserActivityApplicationTest, AccountUpdatePinsAsTheMetadataSaysAndSendsSurvivingLocalChanges) {
    auto user = accountUser();
    const auto a = space(user, 0, "A");
    const auto b = space(user, 0, "B");
    const auto c = space(user, 0, "C");
    Database::SpaceTable::updateIsPinned(true, a.id, *database);
    Database::SpaceTable::updateIsPinned(true, c.id, *database);
    auto account = *user.account();
    account.compareBase =
        Models::CurrentAccount::CompareBase{account.name, account.metadata, account.encryptedMetadata};
    auto server = account;
    server.metadata.setPinnedSpaceIDs({a.id, b.id});
    server.generation = 2;
    account.name = "Ada (renamed here)";
    user = Models::CurrentUser::account(account, user.device());
    auto processor = makeProcessor(signedIn(user));
    const auto activity = stored(accountActivity(
        account.id, 1,
        AccountActivity::Type{AccountActivity::UpdateAccount{serverForm(server, account.sealingKeyPair.publicKey)}}));

    apply(*processor, activity, user);

    EXPECT_TRUE(isProcessed(activity.id));
    auto pinned = Database::SpaceTable::getAllPinnedIDs(*database);
    std::sort(pinned.begin(), pinned.end());
    auto expected = std::vector<Identifier>{a.id, b.id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pinned, expected);
    const auto updated = recorded().updatedAccounts;
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated.front().name, "Ada (renamed here)");
    EXPECT_EQ(queued().size(), 1u) << "the local name is sent again";
}

// A server must not be able to make this device seal its own data to a key of the server's choosing.
TEST_F(UserActivityApplicationTest, AccountUpdateWithOtherPublicKeysIsRefused) {
    const auto user = accountUser();
    auto processor = makeProcessor(signedIn(user));
    const auto swapped = Encryption::PublicBox::makeKeyPair();
    const auto activity = stored(accountActivity(
        user.account()->id, 1,
        AccountActivity::Type{AccountActivity::UpdateAccount{serverForm(*user.account(), swapped.publicKey)}}));
    LogCapture logs;

    apply(*processor, activity, user);

    EXPECT_FALSE(isProcessed(activity.id));
    EXPECT_TRUE(logs.contains("could not process"));
    EXPECT_TRUE(logs.contains("publicKeyChanged"));
    EXPECT_TRUE(recorded().updatedAccounts.empty());
    EXPECT_TRUE(queued().empty());
}

TEST_F(UserActivityApplicationTest, AccountUpdateAfterSignOutStaysUnprocessed) {
    const auto user = accountUser();
    auto processor = makeProcessor();
    const auto activity = stored(accountActivity(user.account()->id, 1,
                                                 AccountActivity::Type{AccountActivity::UpdateAccount{serverForm(
                                                     *user.account(), user.account()->sealingKeyPair.publicKey)}}));
    LogCapture logs;

    apply(*processor, activity, user);

    EXPECT_FALSE(isProcessed(activity.id));
    EXPECT_TRUE(logs.contains("missing or invalid current account"));
}

TEST_F(UserActivityApplicationTest, RemovedFromAStoredTimelineDeletesItsSpace) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto storedItem = item();
    Database::SpaceTable::addItemsWithIDs({storedItem.id}, place.id, std::nullopt, *database);
    const auto timelineID = timelineOf(place);
    auto processor = makeProcessor();
    const auto removed = stored(
        deviceActivity(user.device().id, 1, DeviceActivity::Type{DeviceActivity::RemovedFromTimeline{timelineID}}));
    const auto unknown = stored(deviceActivity(
        user.device().id, 2, DeviceActivity::Type{DeviceActivity::DeleteTimeline{Identifier::random(16)}}));

    apply(*processor, removed, user);
    apply(*processor, unknown, user);

    EXPECT_TRUE(isProcessed(removed.id));
    EXPECT_TRUE(isProcessed(unknown.id));
    EXPECT_FALSE(Database::SpaceTable::getForID(place.id, *database));
    EXPECT_FALSE(Database::TimelineTable::getForID(timelineID, *database));
    const auto deleted = recorded().deletedSpaces;
    ASSERT_EQ(deleted.size(), 1u) << "only for the stored timeline";
    EXPECT_EQ(deleted.front().first, place.id);
    EXPECT_EQ(deleted.front().second, std::vector<Identifier>{storedItem.id});
}

TEST_F(UserActivityApplicationTest, DeviceUpdateKeepsAKnownIconAndUpdatesThisDevice) {
    const auto user = deviceUser();
    auto processor = makeProcessor();
    const Models::Device other{Identifier::random(16),
                               "Old",
                               Models::DeviceColor{Models::DeviceColor::V1::teal},
                               "laptop",
                               Data(32, 1),
                               Data(32, 2)};
    Database::DeviceTable::upsert(other, *database);
    const Models::RemoteDevice otherRemote{other.id, "New", "teal", std::nullopt, Data(32, 1), Data(32, 2)};
    const Models::RemoteDevice thisRemote{user.device().id,
                                          "Desk",
                                          "teal",
                                          "desktop",
                                          user.device().sealingKeyPair.publicKey,
                                          user.device().signingKeyPair.publicKey};

    apply(*processor,
          stored(deviceActivity(user.device().id, 1, DeviceActivity::Type{DeviceActivity::UpdateDevice{otherRemote}})),
          user);
    EXPECT_EQ(Database::DeviceTable::getForID(other.id, *database)->iconName, "laptop");
    EXPECT_EQ(Database::DeviceTable::getForID(other.id, *database)->name, "New");
    EXPECT_TRUE(recorded().updatedDevices.empty());

    apply(*processor,
          stored(deviceActivity(user.device().id, 2, DeviceActivity::Type{DeviceActivity::UpdateDevice{thisRemote}})),
          user);
    const auto updated = recorded().updatedDevices;
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated.front().name, "Desk");
    EXPECT_EQ(updated.front().iconName, "desktop");
    EXPECT_EQ(updated.front().sealingKeyPair, user.device().sealingKeyPair);
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::DeviceActivity;

// A space another device made for this user arrives with its private keys sealed for this device; a key that is
// not its public key's is left out, and a space none of whose keys opens stays unapplied.
TEST_F(UserActivityApplicationTest, CreatedTimelineStoresTheSpaceWithTheKeysThatBelongToIt) {
    const auto user = deviceUser();
    auto processor = makeProcessor();
    const auto sealed = [&](const Data& privateKey) {
        return Encryption::PublicBox::seal(privateKey, user.device().sealingKeyPair.publicKey);
    };
    const auto make = [&](bool withMatchingKey) {
        const auto spaceID = Identifier::random(16);
        const auto good = Encryption::PublicBox::makeKeyPair();
        const auto other = Encryption::PublicBox::makeKeyPair();
        const Models::RemotePublicKey goodPublic{Identifier::random(16), spaceID, good.publicKey, 0};
        const Models::RemotePublicKey swappedPublic{Identifier::random(16), spaceID,
                                                    Encryption::PublicBox::makeKeyPair().publicKey, 1};
        std::vector<Models::RemotePublicKey> publicKeys{swappedPublic};
        std::vector<Models::RemoteEncryptedPrivateKey> privateKeys{
            {Identifier::random(16), swappedPublic.id, sealed(other.privateKey)}};
        if (withMatchingKey) {
            publicKeys.push_back(goodPublic);
            privateKeys.push_back({Identifier::random(16), goodPublic.id, sealed(good.privateKey)});
        }
        const Models::RemoteSpace space{
            spaceID,      std::nullopt, 1,           "Shared", "blue", publicKeys, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt};
        const Models::RemoteTimeline timeline{Identifier::random(16), 7, space, std::nullopt, std::nullopt};
        return std::make_tuple(timeline, privateKeys, goodPublic.id);
    };

    const auto [timeline, privateKeys, goodKeyID] = make(true);
    const auto created = stored(deviceActivity(
        user.device().id, 1, DeviceActivity::Type{DeviceActivity::CreateTimeline{timeline, privateKeys}}));
    apply(*processor, created, user);

    EXPECT_TRUE(isProcessed(created.id));
    EXPECT_TRUE(Database::SpaceTable::getForID(timeline.space.id, *database));
    const auto storedTimeline = Database::TimelineTable::getForID(timeline.id, *database);
    ASSERT_TRUE(storedTimeline);
    EXPECT_TRUE(storedTimeline->isJoined);
    EXPECT_FALSE(storedTimeline->isLocalOnly);
    const auto keyPairs = Database::SpaceKeyPairTable::getAllForSpaceID(timeline.space.id, *database);
    ASSERT_EQ(keyPairs.size(), 1u);
    EXPECT_EQ(keyPairs.front().id, goodKeyID);

    const auto [unopened, wrongKeys, unused] = make(false);
    const auto refused = stored(
        deviceActivity(user.device().id, 2, DeviceActivity::Type{DeviceActivity::CreateTimeline{unopened, wrongKeys}}));
    apply(*processor, refused, user);
    EXPECT_FALSE(isProcessed(refused.id));
    EXPECT_FALSE(Database::SpaceTable::getForID(unopened.space.id, *database));
}

}  // namespace
}  // namespace quoril::ApplicationStore
