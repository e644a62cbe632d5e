#include "ApplicationStore/Workflows/UpdateDeviceWorkflow.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gmock/gmock.h>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::DeviceColor;

class UpdateDevice : public WorkflowFixture {
public:
    Models::CurrentUser user = accountUser();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();

    UpdateDevice() {
        auto account = *user.account();
        account.devices = {user.device().device()};
        authentication.setCurrentUser(account, user.device());
    }

    void update(std::optional<std::string> name, std::optional<DeviceColor> color = std::nullopt,
                std::optional<std::string> iconName = std::nullopt) {
        MainLoop::runUntilComplete(UpdateDeviceWorkflow::update(std::move(name), color, std::move(iconName),
                                                                authentication, database));
    }

    std::vector<std::string> queuedEvents() {
        std::vector<std::string> events;
        for (const auto& activity : queued()) events.emplace_back(activity.event());
        return events;
    }

    // A space that lists this device as an exposed Mac.
    Models::Space listing(std::string name, std::optional<std::string> color) {
        auto made = space(user, 0, std::move(name));
        const auto& current = user.device();
        const Models::ExposedMac mac{current.id, current.name, {}, Date(std::chrono::seconds(1'800'000'000)),
                                     std::vector<std::string>{"search"}, std::move(color), current.iconName};
        auto metadata = made.encryptedMetadata;
        metadata.setExposedMacs({{current.id, mac}});
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            UpdateSpaceWorkflow::applyUpdate(
                transaction, made.id, [&](Models::Space& space) { space.encryptedMetadata = metadata; }, 1);
        });
        database->write("DELETE FROM outgoing_activities;");
        return *Database::SpaceTable::getForID(made.id, *database);
    }

    Models::ExposedMac entry(const Models::Space& space) {
        return Database::SpaceTable::getForID(space.id, *database)->encryptedMetadata.exposedMacs().at(user.device().id);
    }
};

TEST_F(UpdateDevice, InputsThatChangeNothingWriteNothing) {
    struct Case {
        std::string name;
        std::optional<std::string> newName;
        std::optional<std::string> icon;
        bool invalid;
    };
    const std::vector<Case> cases{
        {"no values", std::nullopt, std::nullopt, false},
        {"the current name", user.device().name, std::nullopt, false},
        {"a blank icon", std::nullopt, " \n ", false},
        {"a blank name", " \n ", std::nullopt, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.invalid) {
            EXPECT_THROW(update(testCase.newName, std::nullopt, testCase.icon), UpdateDeviceWorkflowError);
        } else {
            update(testCase.newName, std::nullopt, testCase.icon);
        }
        EXPECT_TRUE(queued().empty());
        EXPECT_EQ(count("devices"), 0);
        EXPECT_EQ(authentication.currentDevice(), user.device());
    }
    try {
        MainLoop::runUntilComplete(UpdateDeviceWorkflow::update("x", std::nullopt, std::nullopt,
                                                                Authentication::Authentication::temporary(), database));
        FAIL() << "no error";
    } catch (const UpdateDeviceWorkflowError& error) {
        EXPECT_EQ(error, UpdateDeviceWorkflowError(UpdateDeviceWorkflowError::Case::unauthenticated));
    }
}

TEST_F(UpdateDevice, TwoUpdatesLeaveOneQueuedWithTheLaterValuesAndTheUserCarriesThem) {
    update("  Studio ", DeviceColor{DeviceColor::V1::teal});
    update(std::nullopt, std::nullopt, " macstudio ");

    const auto device = *authentication.currentDevice();
    EXPECT_EQ(device.name, "Studio");
    EXPECT_EQ(device.iconName, "macstudio");
    EXPECT_THAT(authentication.currentAccount()->devices, ::testing::ElementsAre(device.device()));
    ASSERT_EQ(Database::DeviceTable::getForID(device.id, *database), device.device());

    std::vector<Models::OutgoingDeviceActivity::UpdateDevice> updates;
    for (const auto& activity : queued()) {
        if (const auto* queuedDevice = std::get_if<Models::OutgoingDeviceActivity>(&activity.value())) {
            updates.push_back(std::get<Models::OutgoingDeviceActivity::UpdateDevice>(queuedDevice->type.value));
        }
    }
    EXPECT_THAT(updates, ::testing::ElementsAre(Models::OutgoingDeviceActivity::UpdateDevice::of(device.device())));
}

TEST_F(UpdateDevice, RefreshesTheSpacesThatListThisDevice) {
    const auto withoutColor = listing("A", std::nullopt);
    const auto matching = listing("B", std::string(DeviceColor{DeviceColor::V1::purple}.stringValue()));
    const auto failing = listing("C", std::nullopt);
    const auto later = listing("D", std::nullopt);
    const auto accountSpace = listing("E", std::nullopt);
    database->write("UPDATE spaces SET is_account_space=1 WHERE name='E';");
    database->write(
        "CREATE TRIGGER refuse_c BEFORE UPDATE ON spaces WHEN OLD.name = 'C' BEGIN SELECT RAISE(ABORT, 'no'); END;");
    const auto before = entry(withoutColor);

    // The name stays; the colour the matching space already names is set.
    update(std::nullopt, DeviceColor{DeviceColor::V1::purple});

    auto expected = before;
    expected.deviceColor = std::string(DeviceColor{DeviceColor::V1::purple}.stringValue());
    EXPECT_EQ(entry(withoutColor), expected);
    EXPECT_EQ(entry(later), expected);
    EXPECT_EQ(entry(matching), expected);
    EXPECT_EQ(entry(failing).deviceColor, std::nullopt);
    EXPECT_EQ(entry(accountSpace).deviceColor, std::nullopt);
    // update_device, the account's copy of the device, then one update_space for each rewritten space (A, D).
    EXPECT_THAT(queuedEvents(),
                ::testing::ElementsAre("update_device", "update_account", "update_space", "update_space"));
}

}  // namespace
}  // namespace quoril::ApplicationStore
