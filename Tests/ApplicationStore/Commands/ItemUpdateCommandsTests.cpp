// The small edit commands on a real SQLite file: per-device viewing positions, logged-only failures, the
// reaction toggle's errors, the focus client and the icon.
#include "ApplicationStore/Commands/ItemUpdateCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Localization/Localization.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Log/Logger.hpp"

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::AttachmentEncryptedMetadata;

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

void run(TaskHandle<void> handle) {
    MainLoop::runUntilComplete(completion(std::move(handle)));
}

const Identifier thisMac = Identifier::fromBase64URLEncoded("dGhpcy1tYWM");
const Identifier otherMac = Identifier::fromBase64URLEncoded("b3RoZXItbWFj");

class ItemUpdateCommands : public WorkflowFixture {
public:
    Models::Attachment attachment(AttachmentEncryptedMetadata metadata) {
        auto made = Models::Testing::sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                                      std::move(metadata));
        made.id = Identifier::random(16);
        made.itemID = item().id;
        made.createdByDeviceID = thisMac;
        made.key = Encryption::Symmetric::makeKey();
        Database::AttachmentTable::insert(made, *database);
        return made;
    }
    AttachmentEncryptedMetadata stored(const Identifier& id) {
        return Database::AttachmentTable::getForID(id, *database)->encryptedMetadata;
    }

    Command::Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            shown.push_back(std::get<iOSAppAction>(action).get<iOSAppAction::ShowError>().error);
        };
    }

    std::mutex mutex;
    std::vector<std::exception_ptr> shown;
};

TEST_F(ItemUpdateCommands, ViewingPositionsAreKeptPerDeviceAndClearingTouchesOnlyThisDevice) {
    auto video = attachment(AttachmentEncryptedMetadata::note("clip", "clip"));
    const Models::MediaTimestamp here{90, 600};
    const Models::MediaTimestamp there{30, 1};
    run(Command::updateMediaTimestamp(here, video.id, thisMac, std::nullopt, database));
    run(Command::updateMediaTimestamp(there, video.id, otherMac, std::nullopt, database));
    EXPECT_EQ(stored(video.id).mediaTimestamp(thisMac), here);
    EXPECT_EQ(stored(video.id).mediaTimestamp(otherMac), there);
    run(Command::updateMediaTimestamp(std::nullopt, video.id, thisMac, std::nullopt, database));
    EXPECT_EQ(stored(video.id).mediaTimestamp(thisMac), std::nullopt);
    EXPECT_EQ(stored(video.id).mediaTimestamp(otherMac), there);

    auto page = Models::PageDestination::make(4, Models::PageDestination::Rect{0, 10, 100, 200}, 1.5);
    ASSERT_TRUE(page);
    run(Command::updatePageDestination(page, video.id, otherMac, std::nullopt, database));
    EXPECT_EQ(stored(video.id).pageDestination(otherMac), page);
    EXPECT_EQ(stored(video.id).pageDestination(thisMac), std::nullopt);
    // The changes are announced (the queue keeps the newest update per device).
    EXPECT_FALSE(queued().empty());
}

TEST_F(ItemUpdateCommands, AnEditOfAMissingAttachmentIsLoggedOnceUnderItsCategoryAndChangesNothing) {
    struct Case {
        const char* category;
        std::function<TaskHandle<void>(Identifier)> command;
    };
    const std::vector<Case> cases{
        {"update-note",
         [&](Identifier id) {
             return Command::updateNote("Name", "Name\ntext", 2, std::nullopt, id, thisMac, std::nullopt, database);
         }},
        {"update-attachment-metadata",
         [&](Identifier id) {
             return Command::updateMediaTimestamp(Models::MediaTimestamp{1, 1}, id, thisMac, std::nullopt, database);
         }},
        {"update-attachment-metadata",
         [&](Identifier id) {
             return Command::updatePageDestination(std::nullopt, id, thisMac, std::nullopt, database);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.category);
        LogCapture log;
        const auto missing = Identifier::random(16);
        run(testCase.command(missing));
        std::vector<LogRecord> lines;
        for (const auto& record : log.records()) {
            if (record.message.find("could not update attachment") != std::string::npos) lines.push_back(record);
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].category, testCase.category);
        EXPECT_EQ(lines[0].level, LogLevel::error);
        EXPECT_NE(lines[0].message.find(missing.description()), std::string::npos);
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(ItemUpdateCommands, ANoteEditIsMergedStoredAndAnnounced) {
    auto note = attachment(AttachmentEncryptedMetadata::note("List", "List\nmilk"));
    run(Command::updateNote("List", "List\nmilk\neggs", 3, std::nullopt, note.id, thisMac, std::nullopt, database));
    EXPECT_EQ(stored(note.id), AttachmentEncryptedMetadata::note("List", "List\nmilk\neggs"));
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(ItemUpdateCommands, ToggleReactionTwiceTakesItBackAndFailuresAreShownDescribed) {
    const auto user = accountUser();
    auto made = space(user);
    auto reacted = item();
    const auto day = Models::DayDate::fromString("2026-12-17");
    AddItemsToSpaceWorkflow::run({reacted.id}, made.id, day, *database);
    database->write("DELETE FROM outgoing_activities;");
    auto reactions = [&] {
        return Database::ItemMembershipTable::getForSpaceID(made.id, reacted.id, *database)
            ->metadata.encryptedReactions();
    };

    // Signed out: nothing happens and nothing is shown.
    run(Command::toggleItemReaction("👍", 2, reacted.id, made.id, std::nullopt, database, perform()));
    EXPECT_TRUE(reactions().empty());
    EXPECT_TRUE(queued().empty());

    run(Command::toggleItemReaction("👍", 2, reacted.id, made.id, user, database, perform()));
    ASSERT_EQ(reactions().size(), 1u);
    run(Command::toggleItemReaction("👍", 3, reacted.id, made.id, user, database, perform()));
    EXPECT_TRUE(reactions().empty());
    // Announced; the queue keeps the newest reactions of the item in the space.
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(shown.empty());

    // A space without its timeline: the workflow's error, described for the screen.
    database->write("DELETE FROM timelines WHERE space_id=:space;", {{"space", SQLite::sqliteValue(made.id)}});
    run(Command::toggleItemReaction("👍", 4, reacted.id, made.id, user, database, perform()));
    ASSERT_EQ(shown.size(), 1u);
    try {
        std::rethrow_exception(shown.front());
    } catch (const CommandError& error) {
        EXPECT_EQ(error.errorDescription(), Localization::localized("toggle_reaction_error_description"));
        EXPECT_NE(error.errorDescription(), std::optional<std::string>("toggle_reaction_error_description"));
        EXPECT_THROW(std::rethrow_exception(error.underlyingError()), UpdateItemReactionWorkflowError);
    }
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(ItemUpdateCommands, VisibilityReachesTheFocusClientAndARefusedIconIsShownAsItStands) {
    auto focus = FocusClient::production();
    const auto first = Identifier::random(16);
    const auto second = Identifier::random(16);
    run(Command::didAppear({first, second}, focus));
    EXPECT_EQ(focus.getVisibleItemIDs(), (FocusClient::IDs{first, second}));
    run(Command::didDisappear({first}, focus));
    EXPECT_EQ(focus.getVisibleItemIDs(), FocusClient::IDs{second});

    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    std::vector<Models::AppIcon> asked;
    application.setNewAppIcon = [&](Models::AppIcon icon) -> Task<void> {
        asked.push_back(icon);
        throw Error("IconError", 3, "refused");
        co_return;
    };
    run(Command::updateAppIcon(Models::AppIcon::retro, application, perform()));
    EXPECT_EQ(asked, std::vector{Models::AppIcon::retro});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(shown.front()), Error);
    try {
        std::rethrow_exception(shown.front());
    } catch (const CommandError&) {
        ADD_FAILURE() << "the platform's refusal is shown unwrapped";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), 3);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
