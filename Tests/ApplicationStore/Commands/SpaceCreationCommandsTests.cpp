#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"

#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class SpaceCreation : public WorkflowFixture {
public:
    Authentication::Authentication signedIn(const Models::CurrentUser& user) {
        auto authentication = Authentication::Authentication::temporary();
        if (user.account())
            authentication.setCurrentUser(*user.account(), user.device());
        else
            authentication.setCurrentDevice(user.device());
        return authentication;
    }
    std::int64_t creations() { return Database::UsageData::getRatingPromptMetrics(*database).createSpaceCount; }
};

TEST_F(SpaceCreation, EachCommandCreatesCountsSelectsAndFollowsUpOrReportsItsWay) {
    enum class Kind { app, smartDocument, conversation, shareExtension };
    struct Case {
        const char* name;
        Kind kind;
        std::string spaceName;
        bool signedIn;
        bool created;
        std::int64_t counted;
        std::vector<std::string> actions;
    };
    const SmartDocumentModalContent content =
        SmartDocumentModalContent::createDocument("Ideas", {}, Identifier::random(16), Identifier::random(16), {});
    for (const Case& c : {
             Case{"application", Kind::app, "Trip", true, true, 1, {"selectSpace"}},
             Case{"blanks are a name", Kind::app, "   ", true, true, 1, {"selectSpace"}},
             Case{"empty name", Kind::app, "", true, false, 0, {"showError"}},
             Case{"nobody signed in", Kind::app, "", false, false, 1, {"selectSpace"}},
             Case{"then a smart document",
                  Kind::smartDocument,
                  "Trip",
                  true,
                  true,
                  1,
                  {"selectSpace", "showSmartDocumentModal"}},
             Case{"then a conversation",
                  Kind::conversation,
                  "Trip",
                  true,
                  true,
                  1,
                  {"selectSpace", "showConversationModal"}},
             Case{"share extension", Kind::shareExtension, "Trip", true, true, 1, {}},
             Case{"share extension, empty name",
                  Kind::shareExtension,
                  "",
                  true,
                  false,
                  0,
                  {"couldNotImportLocalAssets"}},
         }) {
        SCOPED_TRACE(c.name);
        const auto id = Identifier::random(16);
        const auto countedBefore = creations();
        const auto linksBefore = count("timeline_links");
        auto authentication = c.signedIn ? signedIn(accountUser()) : Authentication::Authentication::temporary();
        RecordedActions recorded;
        auto perform = recorded.perform();
        switch (c.kind) {
            case Kind::app:
                finish(Command::createSpaceFromIOSApp(id, c.spaceName, Models::Space::Theme::blue(), authentication,
                                                      database, perform));
                break;
            case Kind::smartDocument:
                finish(Command::createSpaceAndOpenSmartDocument(id, c.spaceName, Models::Space::Theme::blue(), content,
                                                                authentication, database, perform));
                break;
            case Kind::conversation:
                finish(Command::createSpaceAndOpenConversation(id, c.spaceName, Models::Space::Theme::blue(), content,
                                                               authentication, database, perform));
                break;
            case Kind::shareExtension:
                finish(Command::createSpaceFromBrevant(id, c.spaceName, Models::Space::Theme::blue(), authentication,
                                                       database, perform));
                break;
        }
        EXPECT_EQ(recorded.names(), c.actions);
        const auto space = Database::SpaceTable::getForID(id, *database);
        EXPECT_EQ(space.has_value(), c.created);
        if (space) {
            EXPECT_EQ(space->name, c.spaceName);
        }
        // A space whose timeline is not the account's gets its one link.
        EXPECT_EQ(count("timeline_links") - linksBefore, c.created ? 1 : 0);
        EXPECT_EQ(creations() - countedBefore, c.counted);
        if (auto selected = recorded.all<iOSAppAction::SelectSpace>(); !selected.empty()) {
            EXPECT_EQ(selected.front().spaceID, id);
        }
        if (c.actions == std::vector<std::string>{"showError"}) {
            EXPECT_EQ(describe(recorded.shownError()), "CommandError(create_space_error_description)");
            EXPECT_EQ(underlying(recorded.shownError()), AppError::invalidSpaceName().what());
        }
    }
}

TEST_F(SpaceCreation, AFailedTimelineLinkKeepsTheSpaceButReportsAndCountsNothing) {
    database->execute(
        "CREATE TRIGGER refuse_link BEFORE INSERT ON timeline_links BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const auto id = Identifier::random(16);
    RecordedActions recorded;
    finish(Command::createSpaceFromIOSApp(id, "Trip", Models::Space::Theme::blue(), signedIn(deviceUser()), database,
                                          recorded.perform()));
    EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
    EXPECT_TRUE(Database::SpaceTable::getForID(id, *database));
    EXPECT_EQ(creations(), 0);
}

TEST_F(SpaceCreation, ASpaceEmailRequestIsQueuedOrItsFailureShown) {
    const auto made = space(deviceUser());
    RecordedActions recorded;
    MainLoop::runUntilComplete(Command::createSpaceEmail(made.id, database, recorded.perform()));
    EXPECT_TRUE(recorded.actions().empty());
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued().front().event(), "create_space_email");

    MainLoop::runUntilComplete(Command::createSpaceEmail(Identifier::random(16), database, recorded.perform()));
    EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
    EXPECT_EQ(describe(recorded.shownError()), "CommandError(create_space_email_error_description)");
}

}  // namespace
}  // namespace quoril::ApplicationStore
