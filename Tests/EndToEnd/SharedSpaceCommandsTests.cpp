// Two accounts sharing spaces through quoril-server on loopback: what one installation's space and item
// commands queue, its outgoing sender pushes over its own socket; the other installation pulls its logs over
// its socket and applies them with its activity processor, each on a database of its own.
#include "EndToEnd/LoopbackServerFixture.hpp"
#include "EndToEnd/LoopbackClients.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/ItemCommands.hpp"
#include "ApplicationStore/Commands/RemoveSpace.hpp"
#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Sync/LiveActivitiesClient.hpp"
#include "ApplicationStore/Sync/OutgoingActivitySender.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "ApplicationStore/Sync/TimelineSync.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

const Models::DayDate today = Models::DayDate::fromString("2026-12-17");

// One account's installation: its own database, socket and activity processor.
struct Installation {
    Models::CurrentAccount account;
    Models::CurrentDevice device;
    std::filesystem::path folder;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = nullptr;
    std::shared_ptr<PhoenixClient::PhoenixClient> client = nullptr;
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    std::shared_ptr<ActivityProcessor> processor = nullptr;

    Models::CurrentUser user() const { return Models::CurrentUser::account(account, device); }
    bool hasSpace(const Identifier& spaceID) const {
        return Database::SpaceTable::getForID(spaceID, *database).has_value();
    }
    std::vector<Identifier> itemsOf(const Identifier& spaceID) const {
        return Database::SpaceTable::getItemIDsForID(spaceID, *database);
    }
    bool isMember(const Identifier& accountID, const Identifier& spaceID) const {
        const auto members = Database::SpaceTable::getAccountIDsForID(spaceID, *database);
        return std::find(members.begin(), members.end(), accountID) != members.end();
    }
};

// The errors the commands and the sender show, in order, from any thread.
class Shown {
public:
    Command::Perform perform() {
        return [this](UIAction action) {
            const auto* window = std::get_if<iOSAppAction>(&action);
            if (!window || !window->is<iOSAppAction::ShowError>()) return;
            add("showError");
        };
    }
    std::function<void(const Error&)> showError() {
        return [this](const Error& error) { add(error.what()); };
    }
    std::vector<std::string> errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    void add(std::string error) {
        std::lock_guard lock(mutex_);
        errors_.push_back(std::move(error));
    }
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

class SharedSpaceCommands : public LoopbackServerFixture {
protected:
    SharedSpaceCommands() {
        // Each knows the other's account, as after an earlier share.
        Database::AccountTable::insert(storedForm(ada.account), *grace.database);
        Database::AccountTable::insert(storedForm(grace.account), *ada.database);
    }

    Installation makeInstallation(const std::string& name) {
        Installation made{.account = newAccount(name), .device = newDevice(), .folder = installation(name)};
        registerOnServer(made.device, &made.account);
        made.database = Database::ApplicationDatabase::open(made.folder, made.store);
        made.authentication.setCurrentUser(made.account, made.device);
        made.client = connect(made.device);
        DownloadAttachmentPolicy policy{.isInitialSyncComplete = [] { return true; },
                                        .alwaysDownloadThumbnailInterval = std::chrono::seconds(0),
                                        .now = now};
        made.processor = ActivityProcessor::make(
            ActivityProcessor::Dependencies{.authentication = made.authentication,
                                            .database = made.database,
                                            .downloadAttachmentPolicy = std::move(policy),
                                            .fileSystem = FileSystem(made.folder / "container"),
                                            .formatter = Formatter::uncached(now),
                                            .spotlightDelete = [](std::vector<Identifier>) {},
                                            .onAddDevicesToAccount = [](std::vector<Models::Device>) {},
                                            .onCompleteFile = [](Identifier) {},
                                            .onDeleteAttachment = [](Models::Attachment) {},
                                            .onDeleteSpace = [](Identifier, std::vector<Identifier>) {},
                                            .onRemoveDevicesFromAccount = [](std::vector<Identifier>) {},
                                            .onRemoveItemFromSpace = [](Identifier) {},
                                            .onUpdateCurrentAccount = [](Models::CurrentAccount) {},
                                            .onUpdateCurrentDevice = [](Models::CurrentDevice) {},
                                            .scheduleDeleteProcessedActivities = []() -> Task<void> { co_return; },
                                            .shouldEnqueueBackgroundSmartRename = [] { return false; },
                                            .queue = nullptr});
        return made;
    }

    // What the installation's outgoing sender does with its queue: every row in queue order, each taken by the
    // server.
    void send(Installation& installation) {
        SyncClientLive::OutgoingSender sender{.client = installation.client,
                                              .authentication = installation.authentication,
                                              .database = installation.database,
                                              .setIsSyncing = [](const std::string&, bool) {},
                                              .showError = shown.showError(),
                                              .deleteSpace = [](const Identifier&) {}};
        for (const auto& activity : Database::OutgoingActivityTable::getAll(*installation.database)) {
            SCOPED_TRACE(std::string(activity.event()));
            EXPECT_TRUE(MainLoop::runUntilComplete(SyncClientLive::sendOutgoingActivity(sender, activity)));
        }
        EXPECT_TRUE(Database::OutgoingActivityTable::getAll(*installation.database).empty());
    }

    // What its sync process does: pull the account's log and apply it, then every joined timeline's.
    static void sync(Installation& installation) {
        MainLoop::runUntilComplete(
            SyncClientLive::syncUserActivities(installation.client, installation.database, installation.user()));
        MainLoop::runUntilComplete(
            LiveActivitiesClient::processUserActivities(installation.processor, installation.user()));
        MainLoop::runUntilComplete(SyncClientLive::syncTimelineActivities(installation.client, installation.database,
                                                                          [](const Identifier&) {}));
        const auto bound = SyncClientLive::getMaxActivityRowID(*installation.database);
        if (!bound) return;
        MainLoop::runUntilComplete(
            LiveActivitiesClient::processTimelineActivities(installation.processor, installation.user(), *bound));
    }

    // A space of Ada's shared with Grace's account; Grace has it once she has synced.
    Identifier sharedSpace(const std::string& name) {
        const auto spaceID = Identifier::random(16);
        CreateSpaceWorkflow::createLocally(spaceID, name, Models::Space::Theme::blue(), ada.user(), *ada.database);
        AddAccountToSpaceWorkflow::run(grace.account.id, spaceID, *ada.database);
        send(ada);
        return spaceID;
    }

    // An item of Ada's, known to the server, on today in the space.
    Identifier itemIn(const Identifier& spaceID) {
        const Identifier itemID = Testing::storeItem(*ada.database, ada.user(), spaceID, today);
        send(ada);
        return itemID;
    }

    // The clients a local purge stops do nothing here: no transfer or index entry exists.
    static Task<void> deleteSpace(Installation& installation, const Identifier& spaceID, Command::Perform perform) {
        return Command::deleteSpace(spaceID, installation.authentication, installation.database,
                                    FileSystem(installation.folder / "container"), HTTPClient::HTTPClient::noop(),
                                    ImportClient::ImportClient::noop(), SpotlightClient::SpotlightClient::noop(),
                                    std::move(perform));
    }
    static Task<void> leaveSpace(Installation& installation, const Identifier& spaceID, Command::Perform perform) {
        return Command::leaveSpace(spaceID, installation.authentication, installation.database,
                                   FileSystem(installation.folder / "container"), HTTPClient::HTTPClient::noop(),
                                   ImportClient::ImportClient::noop(), SpotlightClient::SpotlightClient::noop(),
                                   std::move(perform));
    }

    Shown shown;
    Installation ada = makeInstallation("ada");
    Installation grace = makeInstallation("grace");
};

TEST_F(SharedSpaceCommands, ASpaceDeletedByItsOwnerLeavesTheOtherAccountToo) {
    const auto spaceID = sharedSpace("Trip");
    const auto kept = sharedSpace("Home");
    sync(grace);
    ASSERT_TRUE(grace.hasSpace(spaceID));

    MainLoop::runUntilComplete(deleteSpace(ada, spaceID, shown.perform()));
    EXPECT_FALSE(ada.hasSpace(spaceID));
    send(ada);
    sync(grace);

    EXPECT_FALSE(grace.hasSpace(spaceID));
    EXPECT_TRUE(grace.hasSpace(kept));
    EXPECT_TRUE(shown.errors().empty());
}

TEST_F(SharedSpaceCommands, AnAccountThatLeavesIsNoLongerAmongTheOwnersMembers) {
    const auto spaceID = sharedSpace("Trip");
    sync(grace);
    ASSERT_TRUE(grace.hasSpace(spaceID));
    sync(ada);
    ASSERT_TRUE(ada.isMember(grace.account.id, spaceID));

    MainLoop::runUntilComplete(leaveSpace(grace, spaceID, shown.perform()));
    EXPECT_FALSE(grace.hasSpace(spaceID));
    send(grace);
    sync(ada);

    EXPECT_FALSE(ada.isMember(grace.account.id, spaceID));
    EXPECT_TRUE(ada.isMember(ada.account.id, spaceID));
    EXPECT_TRUE(ada.hasSpace(spaceID));
    EXPECT_TRUE(shown.errors().empty());
}

TEST_F(SharedSpaceCommands, AnItemMovedBetweenTwoSharedSpacesMovesForTheOtherAccount) {
    const auto trip = sharedSpace("Trip");
    const auto home = sharedSpace("Home");
    const auto itemID = itemIn(trip);
    sync(grace);
    ASSERT_EQ(grace.itemsOf(trip), std::vector<Identifier>{itemID});
    ASSERT_TRUE(grace.itemsOf(home).empty());

    MainLoop::runUntilComplete(Command::moveItemsToSpace(
        {itemID}, trip, std::nullopt, home, Models::DayDate::fromString("2026-12-18"), ada.database, shown.perform()));
    send(ada);
    sync(grace);

    EXPECT_TRUE(grace.itemsOf(trip).empty());
    EXPECT_EQ(grace.itemsOf(home), std::vector<Identifier>{itemID});
    EXPECT_EQ(Database::SpaceTable::getDaysForID(home, itemID, *grace.database),
              std::vector<Models::DayDate>{Models::DayDate::fromString("2026-12-18")});
    EXPECT_TRUE(shown.errors().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
