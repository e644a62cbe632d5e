// Sign-out on virtual time, with a real SQLite file and a scripted Phoenix server on loopback.
#include "ApplicationStore/Commands/SignOut.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

// A clean-up that never ends by itself; it notes that it was cancelled.
Task<void> hanging(std::shared_ptr<std::atomic<bool>> cancelled) {
    try {
        Task<void> waiting = TaskBase::sleep(std::chrono::hours(1));
        co_await std::move(waiting);
    } catch (...) {
        *cancelled = true;
        throw;
    }
}

class SignOutCommand : public ::testing::Test {
protected:
    SignOutCommand() {
        application.deleteAllDonatedIntents = [this]() -> Task<void> {
            ++intentDeletions;
            co_return;
        };
        authentication.setCurrentDevice(device);
    }

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            names.push_back(std::string(iOSAppAction::name(std::get<iOSAppAction>(action).kind())));
        };
    }

    std::vector<std::string> actionNames() {
        std::lock_guard lock(mutex);
        return names;
    }

    void queueActivity(bool isFailed) {
        database->write(
            "INSERT INTO outgoing_activities (id, device_id, type, json, attempt_count, is_failed, created_at) "
            "VALUES (:id, 'device', 'update_device', '{}', 0, :failed, '2026-01-01T00:00:00.000000Z')",
            {{"id", SQLite::SQLiteValue::text(Identifier::random(16).base64URLEncodedString())},
             {"failed", SQLite::SQLiteValue::integer(isFailed ? 1 : 0)}});
    }

    std::int64_t rows(const std::string& table) {
        return *database->read("SELECT count(*) AS c FROM " + table).front().at("c").int64Value();
    }

    TaskHandle<void> start(bool force, std::function<Task<void>()> deleteSearchIndex) {
        return Command::signOut(force, database, perform(), application, authentication, socket,
                                std::move(deleteSearchIndex), clock);
    }

    quoril::testing::TemporaryDirectory folder;
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(folder.path(), secureStore);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    // Signed out: the push-token removal fails at once, as an unreachable server's would.
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
    ApplicationClient::ApplicationClient application = ApplicationClient::ApplicationClient::alwaysActive();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    Models::CurrentDevice device{Identifier::random(16),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
    std::atomic<int> intentDeletions{0};
    std::mutex mutex;
    std::vector<std::string> names;
};

TEST_F(SignOutCommand, PendingChangesAskFirstUnlessForced) {
    struct Case {
        const char* name;
        bool pending;
        bool failed;
        bool force;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> signedOut{"didDismissSignOutConfirmationModal", "startSigningOut", "signOut"};
    const std::vector<Case> cases{
        {"one pending change", true, false, false, {"showSignOutConfirmationModal"}},
        {"failed changes only", false, true, false, signedOut},
        {"pending change, forced", true, false, true, signedOut},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        {
            std::lock_guard lock(mutex);
            names.clear();
        }
        authentication.setCurrentDevice(device);
        if (testCase.pending) queueActivity(false);
        if (testCase.failed) queueActivity(true);
        auto noIndex = []() -> Task<void> { co_return; };
        MainLoop::runUntilComplete(completion(start(testCase.force, noIndex)));
        EXPECT_EQ(actionNames(), testCase.expected);
        bool asked = testCase.expected.size() == 1;
        EXPECT_EQ(rows("outgoing_activities") == 0, !asked);
        EXPECT_EQ(authentication.currentDevice().has_value(), asked);
        database->write("DELETE FROM outgoing_activities");
    }
}

TEST_F(SignOutCommand, AHangingCleanUpIsCutOffAfterFiveSeconds) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto hangingIndex = [cancelled] { return hanging(cancelled); };
    TaskHandle<void> handle = start(false, hangingIndex);
    // The time limit's timer (the hanging clean-up sleeps on the continuous clock, not on this one).
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_EQ(actionNames(), (std::vector<std::string>{"didDismissSignOutConfirmationModal", "startSigningOut"}));
    clock->advance(std::chrono::seconds(4));
    EXPECT_EQ(clock->pendingCount(), 1u);
    EXPECT_FALSE(authentication.currentDevice() == std::nullopt);
    clock->advance(std::chrono::seconds(1));
    MainLoop::runUntilComplete(completion(handle));
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(intentDeletions, 1);
    EXPECT_EQ(actionNames().back(), "signOut");
    EXPECT_FALSE(authentication.currentDevice());
}

}  // namespace
}  // namespace quoril::ApplicationStore
