#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class SpaceSharing : public WorkflowFixture {
public:
    void setAddress(const Identifier& spaceID) {
        database->write("UPDATE spaces SET email_address='trip@example.org' WHERE id=:id;",
                        {{"id", SQLite::sqliteValue(spaceID)}});
    }

    // A known account, with the private half of its sealing key for the test to open with.
    std::pair<Models::Account, Models::KeyPair> account() {
        auto sealing = boxKeyPair();
        Models::Account stored{.id = Identifier::random(16),
                               .generation = 1,
                               .name = "Bea",
                               .metadata = Models::AccountMetadata::empty(),
                               .sealingPublicKey = sealing.publicKey,
                               .signingPublicKey = signingKeyPair().publicKey,
                               .createdAt = Date(std::chrono::microseconds(1'700'000'000'000'000))};
        Database::AccountTable::insert(stored, *database);
        return {stored, sealing};
    }
};

TEST_F(SpaceSharing, EmailRequestsAreQueuedOnlyWhenTheAddressAllowsThem) {
    using Request = std::function<Task<void>(Identifier, std::shared_ptr<Database::Database>)>;
    struct Case {
        const char* event;
        Request request;
        bool hasAddress;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"create_space_email", CreateSpaceEmailWorkflow::create, false, "ok"},
        {"create_space_email", CreateSpaceEmailWorkflow::create, true, "emailAlreadyExists"},
        {"regenerate_space_email", RegenerateSpaceEmailWorkflow::regenerate, true, "ok"},
        {"regenerate_space_email", RegenerateSpaceEmailWorkflow::regenerate, false, "emailDoesNotExist"},
        {"remove_space_email", RemoveSpaceEmailWorkflow::remove, true, "ok"},
        {"remove_space_email", RemoveSpaceEmailWorkflow::remove, false, "emailDoesNotExist"},
    };
    for (const auto& [event, request, hasAddress, expected] : cases) {
        SCOPED_TRACE(std::string(event) + (hasAddress ? " with an address" : " without"));
        auto made = space(deviceUser());
        if (hasAddress) setAddress(made.id);
        const auto outcome = [&] {
            try {
                MainLoop::runUntilComplete(request(made.id, database));
                return std::string("ok");
            } catch (const SpaceEmailWorkflowError& error) {
                return error.caseName();
            }
        };
        EXPECT_EQ(outcome(), expected);
        if (std::string_view(expected) == "ok") {
            // Asked again before the server answered: never compacted.
            EXPECT_EQ(outcome(), "ok");
            auto activities = queued();
            ASSERT_EQ(activities.size(), 2u);
            EXPECT_EQ(activities[1].event(), event);
            EXPECT_EQ(activities[1].timelineID(), Database::TimelineTable::getIDForSpaceID(made.id, *database));
            EXPECT_EQ(activities[1].json(), JSON::dictionary());
        } else {
            EXPECT_EQ(count("outgoing_activities"), 0);
        }
        EXPECT_EQ(Database::SpaceTable::getForID(made.id, *database)->emailAddress.has_value(), hasAddress);
        database->write("DELETE FROM outgoing_activities;");
    }

    // No space: refused the same way by all three.
    for (const auto& [event, request, hasAddress, expected] : cases) {
        try {
            MainLoop::runUntilComplete(request(Identifier::random(16), database));
            ADD_FAILURE() << event;
        } catch (const SpaceEmailWorkflowError& error) {
            EXPECT_EQ(error.caseName(), "missingSpaceOrTimeline");
        }
    }
    EXPECT_EQ(count("outgoing_activities"), 0);
}

TEST_F(SpaceSharing, AnAddedAccountGetsEveryGenerationSealedForItself) {
    auto made = space(deviceUser(), 2);
    const auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database);
    auto [added, sealing] = account();

    for (int round = 0; round < 2; ++round) {
        AddAccountToSpaceWorkflow::run(added.id, made.id, *database);
        EXPECT_EQ(Database::SpaceTable::getAccountIDsForID(made.id, *database), std::vector{added.id});
    }
    auto activities = queued();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0].event(), "add_account");
    const auto json = activities[0].json();
    EXPECT_EQ(member(json, "id"), JSON(added.id.base64URLEncodedString()));
    const auto keys = member(json, "encrypted_private_keys");
    ASSERT_TRUE(keys.arrayValue());
    ASSERT_EQ(keys.arrayValue()->size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        const auto& entry = (*keys.arrayValue())[index];
        EXPECT_EQ(member(entry, "public_key_id"), JSON(pairs[index].id.base64URLEncodedString()));
        EXPECT_EQ(
            openedByPeer(base64URLDecodedOrEmpty(text(entry, "encrypted_data")), sealing.publicKey, sealing.privateKey),
            base64URLEncodedString(pairs[index].privateKey));
    }
}

TEST_F(SpaceSharing, AddingAnAccountWithAMissingDependencyLeavesNoMembershipAndNoActivity) {
    struct Case {
        const char* label;
        std::function<std::pair<Identifier, Identifier>(SpaceSharing&)> prepare;  // account, space
        const char* expected;
    };
    const std::vector<Case> cases{
        {"no account",
         [](SpaceSharing& self) {
             return std::pair{Identifier::random(16), self.space(deviceUser()).id};
         },
         "missingAccount"},
        {"no space",
         [](SpaceSharing& self) {
             return std::pair{self.account().first.id, Identifier::random(16)};
         },
         "missingSpace"},
        {"no key pair",
         [](SpaceSharing& self) {
             auto made = self.space(deviceUser());
             Database::SpaceKeyPairTable::deleteAllForSpaceID(made.id, *self.database);
             return std::pair{self.account().first.id, made.id};
         },
         "missingKeyPairs"},
        {"no timeline",
         [](SpaceSharing& self) {
             auto made = self.space(deviceUser());
             self.database->write("DELETE FROM timelines WHERE space_id=:space;",
                                  {{"space", SQLite::sqliteValue(made.id)}});
             return std::pair{self.account().first.id, made.id};
         },
         "missingTimeline"},
    };
    for (const auto& [label, prepare, expected] : cases) {
        SCOPED_TRACE(label);
        const auto [accountID, spaceID] = prepare(*this);
        try {
            AddAccountToSpaceWorkflow::run(accountID, spaceID, *database);
            ADD_FAILURE() << "no error";
        } catch (const AddAccountToSpaceWorkflowError& error) {
            EXPECT_EQ(error.caseName(), expected);
        }
        EXPECT_EQ(count("account_memberships"), 0);
        EXPECT_EQ(count("outgoing_activities"), 0);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
