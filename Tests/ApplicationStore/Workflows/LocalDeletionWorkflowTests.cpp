#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <mutex>
#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::Attachment;
using Models::AttachmentEncryptedMetadata;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Clients that record each call, in order, as "kind:id".
struct RecordingClients {
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;
        void add(std::string call) {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::function<void()> duringImportCancellation = [] {};
    bool spotlightFails = false;

    LocalDeletionClients clients() {
        auto record = [log = log](std::string kind) {
            return [log, kind](Identifier id) -> Task<void> {
                log->add(kind + ":" + id.base64URLEncodedString());
                co_return;
            };
        };
        return LocalDeletionClients{
            .cancelImports =
                [log = log, during = duringImportCancellation](const std::vector<Identifier>& ids) {
                    for (const auto& id : ids) log->add("import:" + id.base64URLEncodedString());
                    during();
                },
            .deleteSpotlightEntries = [log = log, fails = spotlightFails](std::vector<Identifier> ids) -> Task<void> {
                for (const auto& id : ids) log->add("spotlight:" + id.base64URLEncodedString());
                if (fails) throw std::runtime_error("index unavailable");
                co_return;
            },
            .cancelDownload = record("download"),
            .cancelUpload = record("upload"),
            .cancelSmartDocumentUpload = record("smart-upload"),
        };
    }
    std::vector<std::string> calls() const { return log->calls; }
};

std::string call(std::string_view kind, const Identifier& id) {
    return std::string(kind) + ":" + id.base64URLEncodedString();
}

class LocalDeletion : public WorkflowFixture {
public:
    FileSystem fileSystem{directory.path() / "container"};
    RecordingClients recording;
    const Date created{std::chrono::seconds(1'700'000'000)};

    Attachment attachment(const Models::Item& owner, std::optional<Identifier> parentID = std::nullopt) {
        Attachment made{.id = Identifier::random(16),
                        .itemID = owner.id,
                        .createdByDeviceID = device().id,
                        .createdByAccountID = std::nullopt,
                        .lastUpdatedByDeviceID = std::nullopt,
                        .lastUpdatedByAccountID = std::nullopt,
                        .parentID = parentID,
                        .generation = 1,
                        .key = Encryption::Symmetric::makeKey(),
                        .metadata = Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                               std::nullopt, std::nullopt, std::nullopt),
                        .encryptedMetadata = AttachmentEncryptedMetadata::file("a.pdf"),
                        .createdAt = created,
                        .updatedAt = created,
                        .localViewedAt = std::nullopt,
                        .file = std::nullopt,
                        .compareBase = std::nullopt,
                        .links = {}};
        Database::AttachmentTable::insert(made, *database);
        fileSystem.createDirectoryForAttachment(made.id.base64URLEncodedString(), owner.id.base64URLEncodedString());
        return made;
    }

    // A download and an upload of the attachment, each with its in-progress record; gives their ids.
    std::pair<Identifier, Identifier> transfers(const Attachment& attachment) {
        const Models::Download download{Identifier::random(16), attachment.id, attachment.itemID, std::nullopt, created};
        Database::DownloadTable::insert(download, *database);
        const Models::InProgressDownload downloading{Identifier::random(16), attachment.id, attachment.itemID,
                                                     download.id, 0, 0, created};
        Database::InProgressDownloadTable::insert(downloading, *database);
        const Models::Upload upload{Identifier::random(16), attachment.id, attachment.itemID, 10, Data(40, 1),
                                    "uploads/x", std::nullopt, created, created};
        Database::UploadTable::insert(upload, *database);
        const Models::InProgressUpload uploading{Identifier::random(16), attachment.id, attachment.itemID, upload.id,
                                                 "uploads/x", 0, 10, created};
        Database::InProgressUploadTable::insert(uploading, *database);
        return {downloading.id, uploading.id};
    }

    std::filesystem::path itemDirectory(const Models::Item& item) {
        return fileSystem.directoryURL("velmora/items/" + item.id.base64URLEncodedString()).path();
    }
    std::filesystem::path attachmentDirectory(const Attachment& attachment) {
        return fileSystem.urlForAttachment(attachment.id.base64URLEncodedString(),
                                           attachment.itemID.base64URLEncodedString(), "x")
            .path()
            .parent_path();
    }
    std::int64_t transferRows() {
        return count("downloads") + count("in_progress_downloads") + count("uploads") + count("in_progress_uploads");
    }
};

TEST_F(LocalDeletion, AnItemNoSpaceHoldsLeavesWithItsRowsAndFilesThenItsWorkIsStoppedInOrder) {
    const auto owner = item();
    const auto original = attachment(owner);
    const auto [download, upload] = transfers(original);
    ASSERT_TRUE(std::filesystem::exists(attachmentDirectory(original)));
    // A download finishing while the deletion runs writes the decrypted file back.
    const auto lateFile = attachmentDirectory(original) / "a.pdf";
    recording.duringImportCancellation = [lateFile] {
        std::filesystem::create_directories(lateFile.parent_path());
        std::ofstream(lateFile) << "decrypted content";
    };
    recording.spotlightFails = true;

    MainLoop::runUntilComplete(DeleteItemsIfNeededWorkflow::run(owner.id, fileSystem, recording.clients(), database));

    EXPECT_FALSE(Database::ItemTable::getForID(owner.id, *database));
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_EQ(transferRows(), 0);
    EXPECT_FALSE(std::filesystem::exists(lateFile));
    EXPECT_FALSE(std::filesystem::exists(itemDirectory(owner)));
    // A failing index deletion does not stop the transfer cancellations.
    EXPECT_THAT(recording.calls(), ElementsAre(call("import", original.id), call("spotlight", original.id),
                                               call("download", download), call("upload", upload)));
}

TEST_F(LocalDeletion, AFailingCancellationEndsTheRunYetTheLateFileGoes) {
    const auto owner = item();
    const auto original = attachment(owner);
    const auto [download, upload] = transfers(original);
    const auto lateFile = attachmentDirectory(original) / "a.pdf";
    auto clients = recording.clients();
    clients.cancelDownload = [lateFile](Identifier) -> Task<void> {
        std::ofstream(lateFile) << "decrypted content";
        throw std::runtime_error("transfer service gone");
        co_return;
    };

    EXPECT_THROW(MainLoop::runUntilComplete(DeleteItemsIfNeededWorkflow::run(owner.id, fileSystem, clients, database)),
                 std::runtime_error);

    EXPECT_FALSE(std::filesystem::exists(lateFile));
    EXPECT_EQ(transferRows(), 0);
    // The uploads come after the failed downloads: not cancelled.
    EXPECT_THAT(recording.calls(), ElementsAre(call("import", original.id), call("spotlight", original.id)));
}

TEST_F(LocalDeletion, AnItemASpaceHoldsStaysAsItIs) {
    const auto held = item();
    const auto original = attachment(held);
    transfers(original);
    const auto made = space(deviceUser());
    AddItemsToSpaceWorkflow::run({held.id}, made.id, Models::DayDate::fromString("2026-12-17"), *database);

    MainLoop::runUntilComplete(DeleteItemsIfNeededWorkflow::run(std::vector<Identifier>{held.id}, fileSystem,
                                                                recording.clients(), database));

    EXPECT_TRUE(Database::ItemTable::getForID(held.id, *database));
    EXPECT_EQ(count("attachments"), 1);
    EXPECT_EQ(transferRows(), 4);
    EXPECT_TRUE(std::filesystem::exists(attachmentDirectory(original)));
    EXPECT_TRUE(recording.calls().empty());
}

TEST_F(LocalDeletion, AFailedDirectoryRemovalKeepsEveryRowAndStopsNothing) {
    const auto owner = item();
    const auto original = attachment(owner);
    transfers(original);
    // The items folder replaced by a file: the item's folder cannot be removed.
    const auto items = itemDirectory(owner).parent_path();
    std::filesystem::remove_all(items);
    std::ofstream(items) << "not a folder";

    EXPECT_ANY_THROW(
        MainLoop::runUntilComplete(DeleteItemsIfNeededWorkflow::run(owner.id, fileSystem, recording.clients(), database)));

    EXPECT_TRUE(Database::ItemTable::getForID(owner.id, *database));
    EXPECT_EQ(count("attachments"), 1);
    EXPECT_EQ(transferRows(), 4);
    EXPECT_TRUE(recording.calls().empty());
}

TEST_F(LocalDeletion, ItemsOneAfterTheOtherAndNothingForNone) {
    MainLoop::runUntilComplete(
        DeleteItemsIfNeededWorkflow::run(std::vector<Identifier>{}, fileSystem, recording.clients(), database));
    EXPECT_TRUE(recording.calls().empty());

    const auto first = item();
    const auto second = item();
    const auto bare = item();  // no attachments, no transfers: no call at all
    const auto firstAttachment = attachment(first);
    const auto secondAttachment = attachment(second);
    MainLoop::runUntilComplete(DeleteItemsIfNeededWorkflow::run(std::vector<Identifier>{first.id, bare.id, second.id},
                                                                fileSystem, recording.clients(), database));
    EXPECT_THAT(recording.calls(), ElementsAre(call("import", firstAttachment.id), call("spotlight", firstAttachment.id),
                                               call("import", secondAttachment.id),
                                               call("spotlight", secondAttachment.id)));
    EXPECT_EQ(count("items"), 0);
}

TEST_F(LocalDeletion, AnAttachmentLeavesWithEverythingBeneathIt) {
    const auto owner = item();
    const auto original = attachment(owner);
    const auto sibling = attachment(owner);
    const auto child = attachment(owner, original.id);
    const auto grandchild = attachment(owner, child.id);
    const auto [download, upload] = transfers(grandchild);
    const auto siblingTransfers = transfers(sibling);

    MainLoop::runUntilComplete(DeleteAttachmentWorkflow::run(child, fileSystem, recording.clients(), database));

    EXPECT_TRUE(Database::ItemTable::getForID(owner.id, *database));
    EXPECT_TRUE(Database::AttachmentTable::getForID(original.id, *database));
    EXPECT_TRUE(Database::AttachmentTable::getForID(sibling.id, *database));
    EXPECT_FALSE(Database::AttachmentTable::getForID(child.id, *database));
    EXPECT_FALSE(Database::AttachmentTable::getForID(grandchild.id, *database));
    EXPECT_EQ(transferRows(), 4);  // the sibling's
    EXPECT_FALSE(std::filesystem::exists(attachmentDirectory(child)));
    EXPECT_FALSE(std::filesystem::exists(attachmentDirectory(grandchild)));
    EXPECT_TRUE(std::filesystem::exists(attachmentDirectory(sibling)));
    EXPECT_THAT(recording.calls(),
                ElementsAre(call("import", child.id), call("import", grandchild.id), call("spotlight", child.id),
                            call("spotlight", grandchild.id), call("download", download), call("upload", upload)));

    // Even alone, the attachment's own imports and index entries are stopped.
    recording.log->calls.clear();
    MainLoop::runUntilComplete(DeleteAttachmentWorkflow::run(original, fileSystem, recording.clients(), database));
    EXPECT_THAT(recording.calls(), ElementsAre(call("import", original.id), call("spotlight", original.id)));
}

}  // namespace
}  // namespace quoril::ApplicationStore
