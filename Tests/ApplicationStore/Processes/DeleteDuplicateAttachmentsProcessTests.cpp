#include "ApplicationStore/Processes/DeleteDuplicateAttachmentsProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Type = Models::AttachmentMetadata::AttachmentType;

class DeleteDuplicatesTest : public WorkflowFixture {
public:
    Models::Item owner = item();

    Models::Attachment attachment(Type::Case type, std::optional<Identifier> parentID, std::int64_t second,
                                  std::optional<Identifier> id = std::nullopt) {
        auto made = Models::Testing::sampleAttachment(type);
        made.id = id.value_or(Identifier::random(16));
        made.itemID = owner.id;
        made.parentID = parentID;
        made.key = Encryption::Symmetric::makeKey();
        made.createdAt = Date(std::chrono::seconds(1'700'000'000 + second));
        made.updatedAt = made.createdAt;
        Database::AttachmentTable::insert(made, *database);
        return made;
    }
    std::vector<Identifier> idsToDelete(const Identifier& parentID, Type::Case type) {
        std::vector<Identifier> ids;
        for (const auto& child : DeleteDuplicateAttachmentsProcess::duplicatesToDelete(parentID, type, *database))
            ids.push_back(child.id);
        return ids;
    }
};

// The newest child of a type stays; a tie keeps the greatest identifier, so every device keeps the same one;
// children of different types are no duplicates; a child still being uploaded keeps them all.
TEST_F(DeleteDuplicatesTest, AllButTheNewestChildOfATypeGo) {
    const auto parent = attachment(Type::Case::file, std::nullopt, 0);
    const auto oldest = attachment(Type::Case::thumbnail, parent.id, 1);
    const auto newest = attachment(Type::Case::thumbnail, parent.id, 3);
    const auto middle = attachment(Type::Case::thumbnail, parent.id, 2);
    EXPECT_EQ(idsToDelete(parent.id, Type::Case::thumbnail), (std::vector<Identifier>{middle.id, oldest.id}));

    const auto mixed = attachment(Type::Case::file, std::nullopt, 0);
    attachment(Type::Case::thumbnail, mixed.id, 1);
    attachment(Type::Case::lowQualityThumbnail, mixed.id, 2);
    EXPECT_TRUE(idsToDelete(mixed.id, Type::Case::thumbnail).empty());

    const auto tied = attachment(Type::Case::file, std::nullopt, 0);
    const auto low = attachment(Type::Case::icon, tied.id, 5, Identifier::fromBase64URLEncoded("AAAA"));
    attachment(Type::Case::icon, tied.id, 5, Identifier::fromBase64URLEncoded("zzzz"));
    EXPECT_EQ(idsToDelete(tied.id, Type::Case::icon), std::vector<Identifier>{low.id});

    const auto uploading = attachment(Type::Case::file, std::nullopt, 0);
    const auto first = attachment(Type::Case::extractedText, uploading.id, 1);
    attachment(Type::Case::extractedText, uploading.id, 2);
    Database::UploadTable::insert({Identifier::random(16), first.id, owner.id, 10, Data(40, 1), "uploads/x",
                                   std::nullopt, first.createdAt, first.createdAt},
                                  *database);
    EXPECT_TRUE(idsToDelete(uploading.id, Type::Case::extractedText).empty());
}

// Seven parents with duplicate thumbnails go in batches of 3, 3 and 1, each followed by a completed sync; a
// failing deletion ends only its type's pass.
TEST_F(DeleteDuplicatesTest, BatchesWaitForSyncAndAFailureEndsOnlyItsPass) {
    struct Recorded {
        std::mutex mutex;
        std::vector<std::string> events;
        void add(std::string event) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
    };
    auto recorded = std::make_shared<Recorded>();
    std::vector<Identifier> thumbnailParents;
    for (int i = 0; i < 7; ++i) {
        const auto parent = attachment(Type::Case::file, std::nullopt, 0);
        attachment(Type::Case::thumbnail, parent.id, 1);
        attachment(Type::Case::thumbnail, parent.id, 2);
        thumbnailParents.push_back(parent.id);
    }
    const auto lowParent = attachment(Type::Case::file, std::nullopt, 0);
    const auto staleLow = attachment(Type::Case::lowQualityThumbnail, lowParent.id, 1);
    attachment(Type::Case::lowQualityThumbnail, lowParent.id, 2);

    auto syncNotifier = SyncNotifier::noop();
    syncNotifier.syncingCompletes = [recorded]() -> Task<void> {
        recorded->add("sync");
        co_return;
    };
    auto failing = std::make_shared<std::atomic<bool>>(false);
    auto process = DeleteDuplicateAttachmentsProcess::make(
        {.database = database,
         .syncNotifier = syncNotifier,
         .batchSize = 3,
         .deleteAttachment = [recorded, failing](Models::Attachment attachment) -> Task<void> {
             if (*failing) throw std::runtime_error("refused");
             recorded->add(std::string(attachment.metadata.type().rawValue()));
             co_return;
         },
         .application = ApplicationClient::ApplicationClient::alwaysActive(),
         .authentication = Authentication::Authentication::temporary(),
         .runningState = RunningState::noop(),
         .delay = []() -> Task<void> { co_return; }});
    MainLoop::runUntilComplete(process->run());
    const std::vector<std::string> expected{"sync",      "thumbnail",    "thumbnail", "thumbnail", "sync",
                                            "thumbnail", "thumbnail",    "thumbnail", "sync",      "thumbnail",
                                            "sync",      "lq_thumbnail", "sync"};
    EXPECT_EQ(recorded->events, expected);
    EXPECT_TRUE(Database::AttachmentTable::getForID(staleLow.id, *database));  // deleting is the client's

    // Deletions refused: each pass ends at its first failure and the next type still runs.
    recorded->events.clear();
    *failing = true;
    MainLoop::runUntilComplete(process->run());
    EXPECT_EQ(recorded->events, std::vector<std::string>{"sync"});
}

}  // namespace
}  // namespace quoril::ApplicationStore
