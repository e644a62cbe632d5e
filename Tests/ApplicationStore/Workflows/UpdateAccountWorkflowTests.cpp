#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gmock/gmock.h>

#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::CurrentAccount;
using Token = Models::IntegrationType::Token;
using ::testing::ElementsAre;

class UpdateAccount : public WorkflowFixture {
public:
    Models::CurrentUser user = accountUser();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();

    UpdateAccount() { authentication.setCurrentUser(*user.account(), user.device()); }

    CurrentAccount account() { return *authentication.currentAccount(); }

    void run(Task<void> task) { MainLoop::runUntilComplete(std::move(task)); }

    // The queued update_account rows, with the sealed metadata opened with the account's private key.
    struct Queued {
        Models::OutgoingAccountActivity::UpdateAccount update;
        JSON encryptedMetadata;
    };
    std::vector<Queued> queuedUpdates() {
        std::vector<Queued> updates;
        const auto keys = user.account()->sealingKeyPair;
        for (const auto& activity : queued()) {
            const auto& account = std::get<Models::OutgoingAccountActivity>(activity.value());
            const auto& update = std::get<Models::OutgoingAccountActivity::UpdateAccount>(account.type.value);
            const auto opened = Encryption::PublicBox::open(update.encryptedMetadata, keys.publicKey, keys.privateKey);
            updates.push_back({update, JSON::decode(std::string(opened.begin(), opened.end()))});
        }
        return updates;
    }
};

std::optional<std::string> token(const CurrentAccount& account, Token provider) {
    auto credential = account.encryptedMetadata.credential(Models::IntegrationType::token(provider));
    return credential ? credential->accessToken() : std::nullopt;
}

// Each operation on a starting account: whether update_account is queued and the signed-in account replaced.
TEST_F(UpdateAccount, OperationsQueueAndStoreOnlyWhatChanges) {
    const auto spaceA = Identifier::fromBase64URLEncoded("QQ");
    const auto spaceB = Identifier::fromBase64URLEncoded("Qg");
    const auto spaceC = Identifier::fromBase64URLEncoded("Qw");
    using Operation = std::function<Task<void>(Authentication::Authentication, std::shared_ptr<SQLite::DatabaseProtocol>)>;
    using Start = std::function<void(CurrentAccount&)>;
    using Check = std::function<void(const CurrentAccount&)>;
    struct Case {
        std::string name;
        Start start;
        Operation operation;
        bool changes;
        Check check;
    };
    const auto nothing = [](CurrentAccount&) {};
    const std::vector<Case> cases{
        {"pin two on an empty list", nothing,
         [&](auto auth, auto db) {
             return UpdateAccountWorkflow::setPinnedSpaces(auth, db, {{spaceA, true}, {spaceB, true}});
         },
         true, [&](const CurrentAccount& a) { EXPECT_THAT(a.metadata.pinnedSpaceIDs(), ElementsAre(spaceB, spaceA)); }},
        {"unpin one of three", [&](CurrentAccount& a) { a.metadata.setPinnedSpaceIDs({spaceB, spaceA, spaceC}); },
         [&](auto auth, auto db) { return UpdateAccountWorkflow::movePinnedSpace(auth, db, spaceA, false); }, true,
         [&](const CurrentAccount& a) { EXPECT_THAT(a.metadata.pinnedSpaceIDs(), ElementsAre(spaceB, spaceC)); }},
        {"unpin a space that is not pinned", nothing,
         [&](auto auth, auto db) { return UpdateAccountWorkflow::movePinnedSpace(auth, db, spaceA, false); }, false,
         nullptr},
        {"token with surrounding blanks", nothing,
         [](auto auth, auto db) { return UpdateAccountWorkflow::setClaudeToken(auth, db, " sk-1 \n"); }, true,
         [](const CurrentAccount& a) { EXPECT_EQ(token(a, Token::claude), "sk-1"); }},
        {"blank token removes", [](CurrentAccount& a) {
             a.encryptedMetadata.setCredential(Models::IntegrationCredential(Models::IntegrationCredential::Data{
                 .name = Models::IntegrationType::openAI, .accessToken = "old"}));
         },
         [](auto auth, auto db) { return UpdateAccountWorkflow::setOpenAIToken(auth, db, " \n "); }, true,
         [](const CurrentAccount& a) { EXPECT_EQ(token(a, Token::openAI), std::nullopt); }},
        {"same custom prompt", [](CurrentAccount& a) { a.encryptedMetadata.setCustomSystemPrompt("Be brief"); },
         [](auto auth, auto db) { return UpdateAccountWorkflow::setCustomSystemPrompt(auth, db, "Be brief"); }, false,
         nullptr},
        {"colour without colour or emoji", nothing,
         [](auto auth, auto db) { return UpdateAccountWorkflow::setColor(auth, db, std::nullopt, std::nullopt); },
         false, nullptr},
        {"name with surrounding spaces", nothing,
         [](auto auth, auto db) { return UpdateAccountWorkflow::updateName("  Ada L. ", auth, db); }, true,
         [](const CurrentAccount& a) { EXPECT_EQ(a.name, "  Ada L. "); }},
        {"advanced mode", nothing,
         [](auto auth, auto db) { return UpdateAccountWorkflow::setAdvancedAIModeEnabled(auth, db, true); }, true,
         [](const CurrentAccount& a) { EXPECT_TRUE(a.encryptedMetadata.isAdvancedAIModeEnabled()); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        database->write("DELETE FROM outgoing_activities;");
        auto start = *user.account();
        testCase.start(start);
        authentication.setCurrentAccount(start);

        run(testCase.operation(authentication, database));

        const auto after = account();
        const auto updates = queuedUpdates();
        if (!testCase.changes) {
            EXPECT_EQ(after, start);
            EXPECT_TRUE(updates.empty());
            continue;
        }
        EXPECT_NE(after, start);
        testCase.check(after);
        ASSERT_EQ(updates.size(), 1U);
        EXPECT_EQ(updates[0].update.id, after.id);
        EXPECT_EQ(updates[0].update.name, after.name);
        EXPECT_EQ(updates[0].update.metadata, after.metadata.toJSON());
        EXPECT_EQ(updates[0].update.generation, after.generation);
        EXPECT_EQ(updates[0].encryptedMetadata, after.encryptedMetadata.toJSON());
    }
}

TEST_F(UpdateAccount, RefusesBlankNamesAndDeviceUsers) {
    EXPECT_THROW(run(UpdateAccountWorkflow::updateName(" \n", authentication, database)), UpdateAccountWorkflowError);
    auto deviceOnly = Authentication::Authentication::temporary();
    deviceOnly.setCurrentDevice(device());
    try {
        run(UpdateAccountWorkflow::setName(deviceOnly, database, "Ada"));
        FAIL() << "no error";
    } catch (const UpdateAccountWorkflowError& error) {
        EXPECT_EQ(error, UpdateAccountWorkflowError(UpdateAccountWorkflowError::Case::unauthenticated));
    }
    // A blank name fails first, whoever is signed in.
    try {
        run(UpdateAccountWorkflow::updateName("  ", deviceOnly, database));
        FAIL() << "no error";
    } catch (const UpdateAccountWorkflowError& error) {
        EXPECT_EQ(error, UpdateAccountWorkflowError(UpdateAccountWorkflowError::Case::invalidName));
    }
    EXPECT_TRUE(queued().empty());
}

// Another change lands between the update's read and its write: the exposed-Mac heartbeat while the user
// types a key, then the server's newer generation. Both survive, locally and in the one queued update.
TEST_F(UpdateAccount, AnUpdateDoesNotUndoAChangeMadeSinceItRead) {
    auto racing = authentication;
    auto reads = std::make_shared<int>(0);
    racing.currentUser = [inner = authentication, reads] {
        auto read = inner.currentUser();
        if ((*reads)++ == 0) {
            inner.updateCurrentAccount([](std::optional<CurrentAccount> account) {
                account->encryptedMetadata.setCredential(Models::IntegrationCredential(
                    Models::IntegrationCredential::Data{.name = Models::IntegrationType::gemini, .accessToken = "g-2"}));
                account->generation += 1;
                return account;
            });
        }
        return read;
    };
    const auto generation = account().generation;

    run(UpdateAccountWorkflow::setToken(racing, database, Token::claude, "sk-1"));

    const auto after = account();
    EXPECT_EQ(token(after, Token::claude), "sk-1");
    EXPECT_EQ(token(after, Token::gemini), "g-2");
    EXPECT_EQ(after.generation, generation + 1);
    const auto updates = queuedUpdates();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].update.generation, generation + 1);
    EXPECT_EQ(updates[0].encryptedMetadata, after.encryptedMetadata.toJSON());
}

// Many updates of one process at once: each sees the others' changes, and the one queued update carries all.
TEST_F(UpdateAccount, ConcurrentUpdatesKeepEveryChange) {
    std::vector<Identifier> spaces;
    for (int index = 0; index < 16; ++index) spaces.push_back(Identifier::random(16));
    std::vector<std::thread> threads;
    for (const auto& id : spaces) {
        threads.emplace_back([this, id] {
            UpdateAccountWorkflow::apply(authentication, *database,
                                         [id](CurrentAccount& account) { UpdateAccountWorkflow::pin(account, id, true); });
        });
    }
    for (auto& thread : threads) thread.join();

    auto pinned = account().metadata.pinnedSpaceIDs();
    EXPECT_THAT(pinned, ::testing::UnorderedElementsAreArray(spaces));
    const auto updates = queuedUpdates();
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].update.metadata, account().metadata.toJSON());
}

TEST_F(UpdateAccount, ADeviceRefreshUpdatesItsCopyAndItsExposedMacEntry) {
    auto current = user.device();
    auto start = *user.account();
    start.devices = {current.device()};
    const Models::ExposedMac mac{current.id, current.name, {}, Date(std::chrono::seconds(1'800'000'000)),
                                 std::vector<std::string>{"search"}, std::string(current.color.stringValue()),
                                 current.iconName};
    start.encryptedMetadata.setExposedMacs({{current.id, mac}});
    authentication.setCurrentAccount(start);

    // Nothing differs: nothing queued.
    run(UpdateAccountWorkflow::updateDevice(authentication, database, current));
    EXPECT_TRUE(queued().empty());

    current.name = "Studio";
    current.iconName = "macstudio";
    run(UpdateAccountWorkflow::updateDevice(authentication, database, current));
    const auto after = account();
    EXPECT_THAT(after.devices, ElementsAre(current.device()));
    auto expected = mac;
    expected.deviceName = "Studio";
    expected.deviceIconName = "macstudio";
    EXPECT_EQ(after.encryptedMetadata.exposedMacs().at(current.id), expected);
    EXPECT_EQ(queuedUpdates().size(), 1U);
}

}  // namespace
}  // namespace quoril::ApplicationStore
