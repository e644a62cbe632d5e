#include "ApplicationStore/Workflows/ExposeThisMacWorkflow.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gmock/gmock.h>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::ExposedMac;
using Provider = Models::SmartDocument::Provider;

class ExposeThisMac : public WorkflowFixture {
public:
    Models::CurrentUser user = accountUser();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    Date now = Date(std::chrono::seconds(1'800'000'000));
    std::optional<std::vector<std::string>> sharing;
    const Provider studio = Provider(Models::LMStudioModel("studio-key"));

    ExposeThisMac() { authentication.setCurrentUser(*user.account(), user.device()); }

    ExposeThisMacWorkflow::Environment environment() {
        auto lmStudio = HTTPClient::LMStudioClient::noop();
        lmStudio.models = [] { return std::vector{Models::LMStudioModel("studio-key")}; };
        return {.fileSystem = FileSystem(directory.path() / "container"),
                .lmStudio = lmStudio,
                .ollama = HTTPClient::OllamaClient::noop(),
                .sharingModelIDs = [this] { return sharing; },
                .now = [this] { return now; }};
    }

    void run() {
        MainLoop::runUntilComplete(ExposeThisMacWorkflow::runIfNeeded(authentication, database, environment()));
    }

    ExposedMac otherMac(std::string_view id, Date lastSeenAt) {
        return ExposedMac{Identifier::fromBase64URLEncoded(id), "Other", {studio}, lastSeenAt, std::nullopt,
                          std::nullopt, std::nullopt};
    }

    std::map<Identifier, ExposedMac> accountMacs() {
        return authentication.currentAccount()->encryptedMetadata.exposedMacs();
    }

    // A space whose metadata lists this Mac with a tool choice.
    Models::Space listing(std::string name) {
        auto made = space(user, 0, std::move(name));
        auto mine = otherMac("ZGV2aWNl", now - std::chrono::hours(48));
        mine.deviceID = user.device().id;
        mine.allowedTools = std::vector<std::string>{"search"};
        auto metadata = made.encryptedMetadata;
        metadata.setExposedMacs({{mine.deviceID, mine}});
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            UpdateSpaceWorkflow::applyUpdate(
                transaction, made.id, [&](Models::Space& space) { space.encryptedMetadata = metadata; }, 1);
        });
        database->write("DELETE FROM outgoing_activities;");
        return made;
    }

    std::map<Identifier, ExposedMac> spaceMacs(const Models::Space& space) {
        return Database::SpaceTable::getForID(space.id, *database)->encryptedMetadata.exposedMacs();
    }
};

// Records of other Macs a day old or older go; a second younger stays; this Mac's fresh record is written.
TEST_F(ExposeThisMac, PublishesAndPrunesAtTheDay) {
    const auto day = ExposeThisMacWorkflow::pruningAge;
    auto account = *authentication.currentAccount();
    account.encryptedMetadata.setExposedMacs({
        {Identifier::fromBase64URLEncoded("b2xkZXI"), otherMac("b2xkZXI", now - day - std::chrono::seconds(1))},
        {Identifier::fromBase64URLEncoded("ZXhhY3Q"), otherMac("ZXhhY3Q", now - day)},
        {Identifier::fromBase64URLEncoded("eW91bmdlcg"), otherMac("eW91bmdlcg", now - day + std::chrono::seconds(1))},
    });
    authentication.setCurrentAccount(account);

    run();

    const auto macs = accountMacs();
    std::vector<Identifier> ids;
    for (const auto& [id, mac] : macs) ids.push_back(id);
    EXPECT_THAT(ids, ::testing::UnorderedElementsAre(Identifier::fromBase64URLEncoded("eW91bmdlcg"), user.device().id));
    const auto& mine = macs.at(user.device().id);
    EXPECT_EQ(mine.lastSeenAt, now);
    EXPECT_EQ(mine.allowedTools, std::nullopt);
    EXPECT_THAT(mine.models, ::testing::Contains(studio));
    EXPECT_EQ(queued().size(), 1U);
}

TEST_F(ExposeThisMac, RefreshesAndWithdrawsInTheSpacesThatListIt) {
    const auto listed = listing("A");
    const auto unlisted = space(user, 0, "B");
    const auto accountSpace = listing("C");
    database->write("UPDATE spaces SET is_account_space=1 WHERE name='C';");
    database->write("DELETE FROM outgoing_activities;");

    run();
    auto mine = spaceMacs(listed).at(user.device().id);
    EXPECT_EQ(mine.lastSeenAt, now);
    EXPECT_EQ(mine.allowedTools, (std::vector<std::string>{"search"}));
    EXPECT_TRUE(spaceMacs(unlisted).empty());
    EXPECT_EQ(spaceMacs(accountSpace).at(user.device().id).lastSeenAt, now - std::chrono::hours(48));

    // A sharing choice that matches no model withdraws the records.
    sharing = std::vector<std::string>{};
    run();
    EXPECT_FALSE(accountMacs().contains(user.device().id));
    EXPECT_FALSE(spaceMacs(listed).contains(user.device().id));
    EXPECT_TRUE(spaceMacs(accountSpace).contains(user.device().id));
}

TEST_F(ExposeThisMac, ADeviceUserOrAFailingSpaceChangesNothingFurther) {
    const auto first = listing("A");
    const auto failing = listing("B");
    const auto last = listing("C");
    database->write(
        "CREATE TRIGGER refuse_b BEFORE UPDATE ON spaces WHEN OLD.name = 'B' BEGIN SELECT RAISE(ABORT, 'no'); END;");
    run();
    EXPECT_EQ(spaceMacs(first).at(user.device().id).lastSeenAt, now);
    EXPECT_NE(spaceMacs(failing).at(user.device().id).lastSeenAt, now);
    EXPECT_NE(spaceMacs(last).at(user.device().id).lastSeenAt, now);

    auto deviceOnly = Authentication::Authentication::temporary();
    deviceOnly.setCurrentDevice(device());
    database->write("DELETE FROM outgoing_activities;");
    MainLoop::runUntilComplete(ExposeThisMacWorkflow::runIfNeeded(deviceOnly, database, environment()));
    EXPECT_TRUE(queued().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
