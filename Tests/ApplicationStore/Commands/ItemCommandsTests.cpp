#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/ItemCommands.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Testing::call;
using Testing::day;
using File = Models::AttachmentFile;
using Metadata = Models::AttachmentEncryptedMetadata;

class ItemCommands : public Testing::PurgeFixture {
public:
    Models::CurrentUser user = Testing::accountUser();
    Identifier spaceID = space(user, 0, "Trip").id;
    Identifier otherSpaceID = space(user, 0, "Home").id;
};

TEST_F(ItemCommands, RemovingFromASpacePurgesOnlyWhatNoOtherSpaceHolds) {
    const auto own = storedItem();
    const auto shared = storedItem();
    AddItemsToSpaceWorkflow::run({own.id, shared.id}, spaceID, day("2026-12-01"), *database);
    AddItemsToSpaceWorkflow::run({shared.id}, otherSpaceID, day("2026-12-01"), *database);
    database->write("DELETE FROM outgoing_activities;");

    MainLoop::runUntilComplete(Command::removeItemsFromSpace({own.id, shared.id}, spaceID, database, fileSystem,
                                                             clients.httpClient(), clients.importClient(),
                                                             clients.spotlight(), recorder.perform()));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"deselectItem", "deselectItem"}));
    EXPECT_TRUE(Database::SpaceTable::getItemIDsForID(spaceID, *database).empty());
    EXPECT_EQ(queued().size(), 2u);
    EXPECT_FALSE(isStored(own));
    EXPECT_TRUE(isStored(shared));
    EXPECT_EQ(clients.calls(),
              (std::vector<std::string>{call("import", own.attachmentID), call("spotlight", own.attachmentID),
                                        call("download", own.downloadID)}));
}

TEST_F(ItemCommands, RemovingFromADayKeepsItemsOnOtherDaysAndSpaces) {
    const auto onTwoDays = storedItem();
    const auto elsewhereToo = storedItem();
    AddItemsToSpaceWorkflow::run({onTwoDays.id, elsewhereToo.id}, spaceID, day("2026-12-01"), *database);
    UpdateItemMembershipMetadataWorkflow::add(day("2026-12-02"), spaceID, {onTwoDays.id}, *database);
    AddItemsToSpaceWorkflow::run({elsewhereToo.id}, otherSpaceID, day("2026-12-01"), *database);

    MainLoop::runUntilComplete(Command::removeItemsFromDay(
        {onTwoDays.id, elsewhereToo.id}, day("2026-12-01"), spaceID, database, fileSystem, clients.httpClient(),
        clients.importClient(), clients.spotlight(), recorder.perform()));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"deselectItem", "deselectItem"}));
    EXPECT_EQ(Database::SpaceTable::getItemIDsForID(spaceID, *database), std::vector<Identifier>{onTwoDays.id});
    EXPECT_EQ(Database::SpaceTable::getDaysForID(spaceID, onTwoDays.id, *database),
              std::vector<Models::DayDate>{day("2026-12-02")});
    EXPECT_TRUE(isStored(onTwoDays));
    EXPECT_TRUE(isStored(elsewhereToo));
    EXPECT_TRUE(clients.calls().empty());
}

TEST_F(ItemCommands, RemovalEdges) {
    const auto stored = storedItem();
    AddItemsToSpaceWorkflow::run({stored.id}, spaceID, day("2026-12-01"), *database);
    database->write("DELETE FROM outgoing_activities;");
    struct Row {
        const char* name;
        bool fromDay;
        std::vector<Identifier> ids;
        std::vector<std::string> actions;
    };
    // The timeline goes after the empty rows: a space without one refuses every removal.
    const Row rows[] = {
        {"nothing from a day", true, {}, {}},
        {"nothing from a space", false, {}, {}},
        {"from a day of a space without a timeline",
         true,
         {stored.id},
         {"deselectItem", "showError(remove_items_from_space_error_description)"}},
        {"from a space without a timeline",
         false,
         {stored.id},
         {"deselectItem", "showError(remove_items_from_space_error_description)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.ids.empty()) database->write("DELETE FROM timelines;");
        Testing::ActionRecorder actions;
        auto command =
            row.fromDay ? Command::removeItemsFromDay(row.ids, day("2026-12-01"), spaceID, database, fileSystem,
                                                      clients.httpClient(), clients.importClient(), clients.spotlight(),
                                                      actions.perform())
                        : Command::removeItemsFromSpace(row.ids, spaceID, database, fileSystem, clients.httpClient(),
                                                        clients.importClient(), clients.spotlight(), actions.perform());
        MainLoop::runUntilComplete(std::move(command));
        EXPECT_EQ(actions.names(), row.actions);
        EXPECT_EQ(Database::SpaceTable::getItemIDsForID(spaceID, *database), std::vector<Identifier>{stored.id});
        EXPECT_TRUE(queued().empty());
    }
}

TEST_F(ItemCommands, RenamingGoesByWhatTheOriginalHolds) {
    struct Row {
        const char* name;
        Metadata metadata;
        std::string newName;
        std::optional<Metadata> expected;
    };
    const auto url = *URL::fromString("https://example.org/a");
    const Row rows[] = {
        {"a note keeps its text", Metadata::note("Old", "Body"), "New", Metadata::note("New", "Body")},
        {"a link's title is trimmed and loses its line breaks",
         Metadata::link(url, std::nullopt, std::nullopt, std::nullopt), "  Two\nlines\u2028here ", std::nullopt},
        {"a file without a file stays", Metadata::file("a.pdf"), "b.pdf", Metadata::file("a.pdf")},
    };
    auto authentication = Authentication::Authentication::temporary();
    authentication.setCurrentUser(*user.account(), user.device());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto owner = item();
        const auto original = attachment(owner.id, row.metadata);
        attachment(owner.id, Metadata::file("thumbnail.png"), original.id);
        Testing::ActionRecorder actions;
        MainLoop::runUntilComplete(
            Command::renameItem(row.newName, 3, owner.id, authentication, database, fileSystem, actions.perform()));
        EXPECT_TRUE(actions.names().empty());
        const auto renamed = Database::AttachmentTable::getForID(original.id, *database)->encryptedMetadata;
        const auto type = renamed.type();
        if (const auto* link = type.as<Models::AttachmentEncryptedMetadataType::Link>()) {
            ASSERT_TRUE(link->og && link->og->title);
            EXPECT_EQ(*link->og->title, "Twolineshere");
        } else {
            EXPECT_EQ(renamed, *row.expected);
        }
    }
}

TEST_F(ItemCommands, RenamingWithoutAnOriginalOrADeviceShowsTheReason) {
    const auto owner = item();
    const auto parent = attachment(item().id, Metadata::note("Parent", ""));
    attachment(owner.id, Metadata::note("Child", ""), parent.id);
    struct Row {
        bool signedIn;
        Command::RenameItemError::Case reason;
    };
    for (const auto& row : {Row{true, Command::RenameItemError::Case::missingOriginalAttachment},
                            Row{false, Command::RenameItemError::Case::missingCurrentDevice}}) {
        auto authentication = Authentication::Authentication::temporary();
        if (row.signedIn) authentication.setCurrentDevice(user.device());
        Testing::ActionRecorder actions;
        MainLoop::runUntilComplete(
            Command::renameItem("New", 3, owner.id, authentication, database, fileSystem, actions.perform()));
        EXPECT_EQ(actions.names(), std::vector<std::string>{"showError(rename_item_error_description)"});
        try {
            std::rethrow_exception(actions.shownError());
        } catch (const Command::RenameItemError& error) {
            EXPECT_EQ(error.errorCase(), row.reason);
            EXPECT_TRUE(error.failureReason().has_value());
        } catch (...) {
            ADD_FAILURE() << "another error was shown";
        }
    }
}

TEST_F(ItemCommands, ALocalCopyIsQueuedOnlyForACompleteFileThatIsNotHere) {
    struct Row {
        const char* name;
        std::optional<File::State> state;
        std::optional<std::string> relativePath;
        bool queued;
        const char* logged;
    };
    const Row rows[] = {
        {"complete and remote", File::State::complete, std::nullopt, true, nullptr},
        {"already here", File::State::complete, "velmora/a.pdf", false, "file does not need a download"},
        {"incomplete", File::State::incomplete, std::nullopt, false, "file cannot be downloaded"},
        {"cancelled", File::State::cancelled, std::nullopt, false, "file cannot be downloaded"},
        {"no file", std::nullopt, std::nullopt, false, "attachment is not a file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        const auto owner = item();
        const auto original = attachment(owner.id, Metadata::file("a.pdf"), std::nullopt, row.state, row.relativePath);
        MainLoop::runUntilComplete(Command::downloadItemLocalCopy(owner.id, database, recorder.perform()));
        const auto entry = Database::AttachmentFileNeedingDownloadTable::getForID(original.id, *database);
        EXPECT_EQ(entry.has_value(), row.queued);
        if (entry) {
            EXPECT_TRUE(Database::AttachmentFileNeedingDownloadTable::isUserInitiated(*entry));
        }
        std::vector<std::string> lines;
        for (const auto& record : capture.records()) {
            if (record.category == "database-side-effect") lines.push_back(record.message);
        }
        ASSERT_EQ(lines.size(), row.logged ? 1u : 0u);
        if (row.logged) {
            EXPECT_NE(lines[0].find(row.logged), std::string::npos) << lines[0];
        }
    }
    EXPECT_TRUE(recorder.names().empty());
}

TEST_F(ItemCommands, ProcessingRequestsAreAllOrNoneAndOnePerKind) {
    using Kind = Models::AttachmentNeedingProcessing::Kind;
    const auto owner = item();
    const auto first = attachment(owner.id, Metadata::file("a.pdf"));
    const auto second = attachment(owner.id, Metadata::file("b.pdf"));
    {
        LogCapture capture;
        MainLoop::runUntilComplete(Command::requestAttachmentProcessing({first.id, Identifier::random(16), second.id},
                                                                        Kind::thumbnail, database));
        EXPECT_EQ(count("attachments_needing_processing"), 0);
        std::vector<std::string> lines;
        for (const auto& record : capture.records()) {
            if (record.category == "request-attachment-processing") lines.push_back(record.message);
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("thumbnail", 0), 0u) << lines[0];
    }

    MainLoop::runUntilComplete(
        Command::requestAttachmentProcessing({first.id, first.id, second.id}, Kind::thumbnail, database));
    MainLoop::runUntilComplete(Command::requestAttachmentProcessing({first.id}, Kind::thumbnail, database));
    MainLoop::runUntilComplete(Command::requestAttachmentProcessing({first.id}, Kind::basicTextExtraction, database));
    EXPECT_EQ(count("attachments_needing_processing"), 3);
}

TEST_F(ItemCommands, ViewedAttachmentsKeepTheirFirstMoment) {
    const auto owner = item();
    const auto viewed = attachment(owner.id, Metadata::file("a.pdf"));
    const Date first(std::chrono::seconds(1'800'000'000));
    MainLoop::runUntilComplete(Command::markAttachmentsAsViewed({viewed.id, Identifier::random(16)}, first, database));
    MainLoop::runUntilComplete(Command::markAttachmentsAsViewed({viewed.id}, first + std::chrono::hours(1), database));
    EXPECT_EQ(Database::AttachmentTable::getForID(viewed.id, *database)->localViewedAt, first);
}

}  // namespace
}  // namespace quoril::ApplicationStore
