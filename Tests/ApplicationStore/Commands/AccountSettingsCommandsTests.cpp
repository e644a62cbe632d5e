// The account settings commands over the account update workflow, a real SQLite file and real sealing.
#include "ApplicationStore/Commands/AccountSettingsCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/SignInSetUp.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Token = Models::IntegrationType::Token;

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

class AccountSettings : public ::testing::Test {
protected:
    AccountSettings() {
        authentication.setCurrentUser(
            MainLoop::runUntilComplete(Command::makeNewAccount("Ada", device, Identifier::random(16))), device);
    }

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            errors.push_back(std::get<iOSAppAction>(action).get<iOSAppAction::ShowError>().error);
        };
    }

    void run(TaskHandle<void> handle) { MainLoop::runUntilComplete(completion(std::move(handle))); }

    std::int64_t queued() {
        return *database->read("SELECT count(*) AS c FROM outgoing_activities").front().at("c").int64Value();
    }

    std::optional<std::string> openAIKey() {
        auto credential = authentication.currentAccount()->encryptedMetadata.credential(
            Models::IntegrationType::token(Token::openAI));
        if (!credential) return std::nullopt;
        return credential->accessToken();
    }

    quoril::testing::TemporaryDirectory folder;
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(folder.path(), secureStore);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    Models::CurrentDevice device{Identifier::random(16),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
    std::mutex mutex;
    std::vector<std::exception_ptr> errors;
};

TEST_F(AccountSettings, ProviderKeysAreTrimmedAndBlankOnesRemoveTheKey) {
    struct Case {
        const char* name;
        std::optional<std::string> key;
        std::optional<std::string> stored;
        std::int64_t queuedAfter;
    };
    const std::vector<Case> cases{
        {"clearing a key never set", std::nullopt, std::nullopt, 0},
        {"a key with blanks around it", " sk-test-1 \n", "sk-test-1", 1},
        {"only blanks", " \n\t", std::nullopt, 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        run(Command::updateAccountToken(Token::openAI, testCase.key, authentication, database, perform()));
        EXPECT_EQ(openAIKey(), testCase.stored);
        EXPECT_EQ(queued(), testCase.queuedAfter);
        // The queued update carries the key only sealed.
        for (const auto& row : database->read("SELECT json FROM outgoing_activities"))
            EXPECT_EQ(row.at("json").stringValue()->find("sk-test-1"), std::string::npos);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AccountSettings, NamesAndFailuresAreShown) {
    run(Command::updateAccountName(" \n", authentication, database, perform()));
    run(Command::updateAccountName("  Ada L. ", authentication, database, perform()));
    EXPECT_EQ(authentication.currentAccount()->name, "  Ada L. ");
    run(Command::updateAccountColor(std::nullopt, std::nullopt, authentication, database, perform()));
    EXPECT_EQ(queued(), 1);
    authentication.removeCurrentUser();
    run(Command::updateAdvancedAIMode(true, authentication, database, perform()));
    ASSERT_EQ(errors.size(), 2u);
    try {
        std::rethrow_exception(errors[0]);
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), "VelmoraErrorDomain");
        EXPECT_EQ(error.code(), 30000);
    }
    try {
        std::rethrow_exception(errors[1]);
    } catch (const Error& error) {
        EXPECT_EQ(error.caseName(), "unauthenticated");
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
