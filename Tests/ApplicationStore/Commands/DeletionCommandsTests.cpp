#include "ApplicationStore/Commands/DeletionCommands.hpp"

#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TransferTables.hpp"

#include <gmock/gmock.h>

#include <fstream>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::Attachment;
using Models::AttachmentFile;
using ::testing::ElementsAre;

// The clients' calls, in order, as "kind:id".
struct CallLog {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

    void add(std::string call) const {
        std::lock_guard lock(*mutex);
        calls->push_back(std::move(call));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(*mutex);
        return *calls;
    }
    std::function<Task<void>(Identifier)> recorder(std::string kind) const {
        return [log = *this, kind](Identifier id) -> Task<void> {
            log.add(kind + ":" + id.base64URLEncodedString());
            co_return;
        };
    }
    HTTPClient::HTTPClient httpClient() const {
        auto client = HTTPClient::HTTPClient::noop();
        client.cancelDownload = recorder("download");
        client.cancelUpload = recorder("upload");
        client.cancelSmartDocumentUpload = recorder("smart-upload");
        return client;
    }
    ImportClient::ImportClient importClient() const {
        auto client = ImportClient::ImportClient::noop();
        client.cancelImports = [log = *this](const std::vector<Identifier>& ids) {
            for (const auto& id : ids) log.add("import:" + id.base64URLEncodedString());
        };
        return client;
    }
    SpotlightClient::SpotlightClient spotlight(bool fails = false) const {
        auto client = SpotlightClient::SpotlightClient::noop();
        client.deleteItems = [log = *this, fails](std::vector<Identifier> ids) -> Task<void> {
            for (const auto& id : ids) log.add("spotlight:" + id.base64URLEncodedString());
            if (fails) throw std::runtime_error("index unavailable");
            co_return;
        };
        return client;
    }
};

std::string call(std::string_view kind, const Identifier& id) {
    return std::string(kind) + ":" + id.base64URLEncodedString();
}

class DeletionCommands : public WorkflowFixture {
public:
    FileSystem fileSystem{directory.path() / "container"};
    CallLog log;
    RecordedActions recorded;
    const Date created{std::chrono::seconds(1'700'000'000)};

    Attachment attachment(const Models::Item& owner, std::optional<Identifier> parentID = std::nullopt,
                          AttachmentFile::State state = AttachmentFile::State::complete) {
        const auto id = Identifier::random(16);
        Attachment made{
            .id = id,
            .itemID = owner.id,
            .createdByDeviceID = device().id,
            .createdByAccountID = std::nullopt,
            .lastUpdatedByDeviceID = std::nullopt,
            .lastUpdatedByAccountID = std::nullopt,
            .parentID = parentID,
            .generation = 4,
            .key = Encryption::Symmetric::makeKey(),
            .metadata = Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                   std::nullopt, std::nullopt, std::nullopt),
            .encryptedMetadata = Models::AttachmentEncryptedMetadata::file("a.pdf"),
            .uploadEncodingState = Attachment::UploadEncodingState::finished,
            .createdAt = created,
            .updatedAt = created,
            .localViewedAt = std::nullopt,
            .needsPeriodicUpdate = false,
            .file = AttachmentFile{id, UTTypeExtensions::UTType::pdf(), 10, state, Data{1, 2}, 65536, 1,
                                   "velmora/items/a.pdf", created},
            .compareBase = std::nullopt,
            .uiVersion = 1,
            .links = {}};
        Database::AttachmentTable::insert(made, *database);
        fileSystem.createDirectoryForAttachment(made.id.pathComponent(), owner.id.pathComponent());
        std::ofstream(localFile(made)) << "the only copy";
        return made;
    }
    std::filesystem::path localFile(const Attachment& made) {
        return fileSystem.urlForAttachment(made.id.pathComponent(), made.itemID.pathComponent(), "a.pdf").path();
    }
    Identifier inProgressDownload(const Attachment& made) {
        const Models::Download download{Identifier::random(16), made.id, made.itemID, std::nullopt, created};
        Database::DownloadTable::insert(download, *database);
        const Models::InProgressDownload running{
            Identifier::random(16), made.id, made.itemID, download.id, 0, 0, created};
        Database::InProgressDownloadTable::insert(running, *database);
        return running.id;
    }
    Models::Upload upload(const Attachment& made) {
        const Models::Upload queued{Identifier::random(16), made.id, made.itemID, 10, Data(40, 1), "uploads/x",
                                    std::nullopt,           created, created};
        Database::UploadTable::insert(queued, *database);
        return queued;
    }
    void inProgressUpload(const Attachment& made, const Models::Upload& queued) {
        Database::InProgressUploadTable::insert(
            {Identifier::random(16), made.id, made.itemID, queued.id, "uploads/x", 0, 10, created}, *database);
    }
    Identifier smartDocumentUpload(const Attachment& made) {
        Models::SmartDocumentUploadMetadata metadata{1,
                                                     Models::SmartDocument::Provider::defaultProvider(),
                                                     {Models::SmartDocument::User::device(device().id), "Hi"},
                                                     Identifier::random(16),
                                                     std::nullopt,
                                                     "prompt",
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt};
        const Models::SmartDocumentUpload upload{Identifier::random(16), made.id, made.itemID, metadata,
                                                 "uploads/turn",         10,      created,     std::nullopt};
        Database::SmartDocumentUploadTable::insert(upload, *database);
        const auto running = Models::InProgressSmartDocumentUpload::make(upload, created);
        Database::InProgressSmartDocumentUploadTable::insert(running, *database);
        return running.id;
    }
    std::optional<std::string> relativePath(const Attachment& made) {
        return Database::AttachmentFileTable::getForAttachmentID(made.id, *database)->relativePath;
    }
};

// While the content has not reached the server, the local file is its only copy: it stays, with every
// record, whatever asked for its deletion.
TEST_F(DeletionCommands, ALocalCopyThatIsNotUploadedYetIsKept) {
    struct Case {
        const char* name;
        bool queuedUpload;
        bool runningUpload;
        AttachmentFile::State state;
    };
    for (const Case& c : {Case{"queued upload", true, false, AttachmentFile::State::complete},
                          Case{"running upload", true, true, AttachmentFile::State::complete},
                          Case{"incomplete file", false, false, AttachmentFile::State::incomplete}}) {
        SCOPED_TRACE(c.name);
        const auto owner = item();
        const auto original = attachment(owner, std::nullopt, c.state);
        if (c.queuedUpload) {
            const auto queued = upload(original);
            if (c.runningUpload) inProgressUpload(original, queued);
        }
        const auto uploadsBefore = count("uploads") + count("in_progress_uploads");
        RecordedActions actions;

        finish(Command::deleteItemLocalCopy(owner.id, database, fileSystem, log.httpClient(), actions.perform()));

        EXPECT_EQ(actions.names(), std::vector<std::string>{"showError"});
        EXPECT_EQ(describe(actions.shownError()), "CommandError(delete_item_local_copy_error_description)");
        EXPECT_EQ(underlying(actions.shownError()), LocalCopyNotUploadedError(original.id).what());
        EXPECT_TRUE(std::filesystem::exists(localFile(original)));
        EXPECT_EQ(relativePath(original), "velmora/items/a.pdf");
        EXPECT_EQ(count("uploads") + count("in_progress_uploads"), uploadsBefore);
        EXPECT_TRUE(log.all().empty());
    }
}

TEST_F(DeletionCommands, AnUploadedLocalCopyGoesWithItsDownloadAndTheFirstSmartDocumentUpload) {
    const auto owner = item();
    const auto original = attachment(owner);
    const auto child = attachment(owner, original.id);
    const auto download = inProgressDownload(original);
    const auto firstTurn = smartDocumentUpload(original);
    const auto secondTurn = smartDocumentUpload(child);
    const auto firstRead = Database::InProgressSmartDocumentUploadTable::getForItemID(owner.id, *database).front().id;

    finish(Command::deleteItemLocalCopy(owner.id, database, fileSystem, log.httpClient(), recorded.perform()));

    EXPECT_TRUE(recorded.actions().empty());
    EXPECT_FALSE(std::filesystem::exists(localFile(original)));
    EXPECT_TRUE(std::filesystem::exists(localFile(child)));
    EXPECT_EQ(relativePath(original), std::nullopt);
    EXPECT_EQ(count("downloads") + count("in_progress_downloads") + count("smart_document_uploads"), 0);
    // Only the first of the item's running smart-document uploads is deleted and stopped.
    EXPECT_EQ(count("in_progress_smart_document_uploads"), 1);
    EXPECT_THAT(log.all(), ElementsAre(call("download", download), call("smart-upload", firstRead)));
    EXPECT_TRUE(firstRead == firstTurn || firstRead == secondTurn);
    EXPECT_EQ(Database::AttachmentTable::getAllForItemID(owner.id, *database).size(), 2u);
}

TEST_F(DeletionCommands, AnItemWithoutAnOriginalIsOnlyLogged) {
    const auto owner = item();
    const auto parent = Identifier::random(16);
    database->execute("PRAGMA foreign_keys = OFF;");
    const auto orphan = attachment(owner, parent);
    LogCapture capture;

    finish(Command::deleteItemLocalCopy(owner.id, database, fileSystem, log.httpClient(), recorded.perform()));

    EXPECT_TRUE(recorded.actions().empty());
    EXPECT_TRUE(std::filesystem::exists(localFile(orphan)));
    EXPECT_TRUE(capture.contains("missing original attachment for item itemID=" + owner.id.description()));
}

TEST_F(DeletionCommands, DeletingAnAttachmentQueuesItsDeletionFirstThenRemovesItHere) {
    const auto owner = item();
    const auto original = attachment(owner);
    const auto child = attachment(owner, original.id);
    const auto thisDevice = device().id;

    MainLoop::runUntilComplete(Command::deleteAttachment(original, thisDevice, database, fileSystem, log.httpClient(),
                                                         log.importClient(), log.spotlight(true), recorded.perform()));

    // A failing index removal is not the user's concern.
    EXPECT_TRUE(recorded.actions().empty());
    const auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    const auto* activity = std::get_if<Models::OutgoingDeviceActivity>(&activities.front().value());
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->deviceID, thisDevice);
    EXPECT_EQ(activity->type,
              (Models::OutgoingDeviceActivity::Type{Models::OutgoingDeviceActivity::DeleteAttachment{original.id, 4}}));
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_FALSE(std::filesystem::exists(localFile(original)));
    EXPECT_FALSE(std::filesystem::exists(localFile(child)));
}

TEST_F(DeletionCommands, AnAttachmentWhoseDeletionCannotBeQueuedIsNotDeleted) {
    const auto owner = item();
    const auto original = attachment(owner);
    database->execute(
        "CREATE TRIGGER refuse_queue BEFORE INSERT ON outgoing_activities BEGIN SELECT RAISE(ABORT, 'full'); END;");

    MainLoop::runUntilComplete(Command::deleteAttachment(original, device().id, database, fileSystem, log.httpClient(),
                                                         log.importClient(), log.spotlight(), recorded.perform()));

    EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
    EXPECT_EQ(describe(recorded.shownError()), "DeleteAttachmentError");
    EXPECT_EQ(count("attachments"), 1);
    EXPECT_TRUE(std::filesystem::exists(localFile(original)));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(DeletionCommands, CancellingImportsUndoesEachItemInTurnAndStopsAtTheFirstFailure) {
    const auto user = deviceUser();
    const auto first = item();
    const auto firstFile = attachment(first);
    const auto firstDownload = inProgressDownload(firstFile);
    const auto second = item();
    const auto secondFile = attachment(second);
    const auto third = item();
    const auto fine = space(user);
    const auto broken = space(user);
    const auto day = Models::DayDate::fromString("2026-12-17");
    AddItemsToSpaceWorkflow::run({first.id}, fine.id, day, *database);
    AddItemsToSpaceWorkflow::run({second.id}, broken.id, day, *database);
    database->write("DELETE FROM outgoing_activities;");
    // The second item's second space has lost its timeline.
    database->execute("PRAGMA foreign_keys = OFF;");
    database->write("DELETE FROM timelines WHERE space_id = :id;", {{"id", SQLite::sqliteValue(broken.id)}});

    finish(Command::cancelImport({first.id, second.id, third.id}, database, fileSystem, log.httpClient(),
                                 log.importClient(), log.spotlight(), recorded.perform()));

    EXPECT_EQ(recorded.names(), (std::vector<std::string>{"deselectItem", "deselectItem", "showError"}));
    EXPECT_EQ(describe(recorded.shownError()), "CommandError(cancel_import_error_description)");
    EXPECT_EQ(
        underlying(recorded.shownError()),
        RemoveItemsFromSpaceWorkflowError(RemoveItemsFromSpaceWorkflowError::Case::missingTimeline, broken.id).what());
    // The first is gone with its transfers stopped; the second and the third are untouched.
    EXPECT_FALSE(Database::ItemTable::getForID(first.id, *database));
    EXPECT_TRUE(Database::ItemTable::getForID(second.id, *database));
    EXPECT_TRUE(Database::ItemTable::getForID(third.id, *database));
    EXPECT_EQ(Database::SpaceTable::getAllContainingItemID(second.id, *database).size(), 1u);
    EXPECT_THAT(log.all(), ElementsAre(call("import", firstFile.id), call("spotlight", firstFile.id),
                                       call("download", firstDownload)));
    EXPECT_EQ(queued().size(), 1u);  // the first item's removal from its space
    EXPECT_TRUE(std::filesystem::exists(localFile(secondFile)));
}

}  // namespace
}  // namespace quoril::ApplicationStore
