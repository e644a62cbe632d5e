#include "ApplicationStore/Commands/AddingCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::DayDate;

class AddingCommands : public WorkflowFixture {
public:
    std::int64_t copies() { return Database::UsageData::getMetrics(*database).copyItemToSpaceCount; }
    std::vector<DayDate> days(const Models::Item& made, const Identifier& spaceID) {
        return Database::SpaceTable::getAllDaysContainingItemID(made.id, spaceID, *database);
    }
};

TEST_F(AddingCommands, CopyingPutsItemsOnTheDayAndCountsEveryCopy) {
    const auto target = space(deviceUser());
    const auto member = item();
    const auto onThatDay = item();
    const auto stranger = item();
    const DayDate earlier = DayDate::fromString("2026-12-01");
    const DayDate day = DayDate::fromString("2026-12-17");
    AddItemsToSpaceWorkflow::run({member.id}, target.id, earlier, *database);
    AddItemsToSpaceWorkflow::run({onThatDay.id}, target.id, day, *database);
    database->write("DELETE FROM outgoing_activities;");
    struct Case {
        const char* name;
        std::vector<Identifier> ids;
        std::vector<std::string> actions;
        std::int64_t counted;
        std::size_t queued;
    };
    for (const Case& c : {
             // A member on another day is put on this one too: one membership update.
             Case{"member on another day", {member.id}, {}, 1, 1},
             // Already there: nothing changes but the counter.
             Case{"already on the day", {onThatDay.id}, {}, 1, 0},
             Case{"not yet a member", {stranger.id}, {}, 1, 1},
             // An unknown item fails the whole copy: nothing added, nothing counted.
             Case{"unknown item", {Identifier::random(16), member.id}, {"showError"}, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        database->write("DELETE FROM outgoing_activities;");
        const auto before = copies();
        RecordedActions recorded;
        finish(Command::copyItemsToSpace(c.ids, target.id, day, database, recorded.perform()));
        EXPECT_EQ(recorded.names(), c.actions);
        EXPECT_EQ(copies() - before, c.counted);
        EXPECT_EQ(queued().size(), c.queued);
        if (!c.actions.empty()) {
            EXPECT_EQ(describe(recorded.shownError()), "CommandError(copy_items_to_space_error_description)");
        }
    }
    EXPECT_EQ(days(member, target.id), (std::vector<DayDate>{earlier, day}));
    EXPECT_EQ(days(stranger, target.id), std::vector<DayDate>{day});
}

TEST_F(AddingCommands, TodayAndTomorrowGoToTheAccountSpaceWithAConfirmation) {
    const auto copied = item();
    RecordedActions recorded;
    // Without an account space nothing happens and nothing is said.
    finish(Command::copyItemsToToday({copied.id}, database, recorded.perform()));
    EXPECT_TRUE(recorded.actions().empty());

    const auto accountSpace = space(deviceUser());
    Database::SpaceTable::updateIsAccountSpace(true, accountSpace.id, *database);
    finish(Command::copyItemsToToday({copied.id}, database, recorded.perform()));
    finish(Command::copyItemsToTomorrow({copied.id}, database, recorded.perform()));
    const auto messages = recorded.all<iOSAppAction::ShowConfirmationMessage>();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, "copy_items_to_today_success_message");
    EXPECT_EQ(messages[1].message, "copy_items_to_tomorrow_success_message");
    const auto today = ApplicationClient::today();
    EXPECT_EQ(days(copied, accountSpace.id), (std::vector<DayDate>{today, ApplicationClient::nextDay(today)}));
}

TEST_F(AddingCommands, AddingShowsItsOwnErrorsAndTheAccountWorkflowsAsTheyAre) {
    const auto target = space(deviceUser());
    RecordedActions recorded;
    finish(Command::addItemsToSpace({}, target.id, DayDate::fromString("2026-12-17"), database, recorded.perform()));
    EXPECT_TRUE(recorded.actions().empty());
    finish(Command::addItemsToSpace({Identifier::random(16)}, target.id, DayDate::fromString("2026-12-17"), database,
                                    recorded.perform()));
    EXPECT_EQ(describe(recorded.shownError()), "CommandError(add_items_to_space_error_description)");

    RecordedActions account;
    finish(Command::addAccount(Identifier::random(16), target.id, database, account.perform()));
    EXPECT_EQ(describe(account.shownError()),
              AddAccountToSpaceWorkflowError(AddAccountToSpaceWorkflowError::Case::missingAccount).what());

    RecordedActions picker;
    const std::vector<Identifier> ids{Identifier::random(16)};
    finish(Command::showCopyItemsToSpaceModal(ids, picker.perform()));
    ASSERT_EQ(picker.all<iOSAppAction::ShowCopyItemsToSpacePicker>().size(), 1u);
    EXPECT_EQ(picker.all<iOSAppAction::ShowCopyItemsToSpacePicker>().front().itemIDs, ids);
}

TEST_F(AddingCommands, ASpaceMadeForTheItemsThenTheItemsOrBothErrorsWithoutAUser) {
    const auto added = item();
    auto authentication = Authentication::Authentication::temporary();
    const auto user = deviceUser();
    authentication.setCurrentDevice(user.device());
    RecordedActions recorded;
    finish(Command::createSpaceAndAddItems({added.id}, "Trip", Models::Space::Theme::blue(),
                                           DayDate::fromString("2026-12-17"), authentication, database,
                                           recorded.perform()));
    ASSERT_EQ(recorded.names(), std::vector<std::string>{"selectSpace"});
    const auto spaceID = recorded.all<iOSAppAction::SelectSpace>().front().spaceID;
    EXPECT_EQ(days(added, spaceID), std::vector<DayDate>{DayDate::fromString("2026-12-17")});

    // Nobody signed in: the new identifier is selected, then the adding fails on the missing space.
    RecordedActions signedOut;
    finish(Command::createSpaceAndAddItems({added.id}, "Trip", Models::Space::Theme::blue(),
                                           DayDate::fromString("2026-12-17"),
                                           Authentication::Authentication::temporary(), database, signedOut.perform()));
    EXPECT_EQ(signedOut.names(), (std::vector<std::string>{"selectSpace", "showError"}));
    EXPECT_EQ(describe(signedOut.shownError()), "CommandError(add_items_to_space_error_description)");
}

TEST_F(AddingCommands, LinksOrANoteAreHandedToTheStoreToImportAndNothingIsWrittenHere) {
    const auto before = std::make_pair(count("items"), count("outgoing_activities"));
    // What each asset is, in order: "note:<text>" or "url:<link>".
    using Kinds = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        LinkExtractor extractor;
        Kinds assets;
    };
    const Case cases[] = {
        {"plain text", "milk and eggs", LinkExtractor::production(), {"note:milk and eggs"}},
        {"empty text", "", LinkExtractor::production(), {"note:"}},
        {"one link", " https://a.example ", LinkExtractor::production(), {"url:https://a.example"}},
        {"links with text between", "a https://a.example b www.b.example", LinkExtractor::production(),
         {"note:a https://a.example b www.b.example", "url:https://a.example", "url:http://www.b.example"}},
        // The extractor given is the one asked.
        {"an extractor that finds nothing", "https://a.example", LinkExtractor::noop(), {"note:https://a.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedActions recorded;
        MainLoop::runUntilComplete(Command::addLinksOrNote(c.text, c.extractor, recorded.perform()));
        ASSERT_EQ(recorded.names(), std::vector<std::string>{"startImportingLocalAssets"});
        Kinds kinds;
        const auto started = recorded.all<iOSAppAction::StartImportingLocalAssets>();
        for (const auto& asset : started.front().assets) {
            if (const auto* note = asset.as<LocalAsset::Note>()) kinds.push_back("note:" + note->text);
            if (const auto* link = asset.as<LocalAsset::URL>()) {
                // No page fetcher is part of this build: links come without titles.
                EXPECT_EQ(link->title, std::nullopt);
                kinds.push_back("url:" + link->url.absoluteString());
            }
        }
        EXPECT_EQ(kinds, c.assets);
    }
    // The store starts the import; the command itself writes nothing.
    EXPECT_EQ(std::make_pair(count("items"), count("outgoing_activities")), before);
}

}  // namespace
}  // namespace quoril::ApplicationStore
