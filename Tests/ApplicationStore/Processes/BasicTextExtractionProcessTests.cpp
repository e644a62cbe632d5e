#include "ApplicationStore/Processes/BasicTextExtractionProcess.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class BasicTextExtractionTest : public WorkflowFixture {
public:
    Models::Attachment queuedAttachment() {
        auto owner = item();
        const Date created(std::chrono::seconds(1'700'000'000));
        Models::Attachment made = Models::Testing::sampleAttachment(
            Models::AttachmentMetadata::AttachmentType::Case::file, Models::AttachmentEncryptedMetadata::file("scan.pdf"));
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.createdByDeviceID = device().id;
        made.key = Encryption::Symmetric::makeKey();
        made.createdAt = created;
        made.updatedAt = created;
        Database::AttachmentTable::insert(made, *database);
        Database::AttachmentNeedingProcessingTable::insertOrIgnore(
            {made.id, Models::AttachmentNeedingProcessing::Kind::basicTextExtraction, created}, *database);
        database->write("DELETE FROM outgoing_activities;");
        return made;
    }
    Models::ItemEncryptedMetadata metadataOf(const Models::Attachment& attachment) {
        return Database::ItemTable::getForID(attachment.itemID, *database)->encryptedMetadata;
    }
};

// Each outcome of the extraction, and what it leaves: the attempt and the quality on the item (synced with
// update_item), the queue entry. A cancelled extraction leaves everything as it was, to be tried again.
TEST_F(BasicTextExtractionTest, EachOutcomeRecordsTheAttemptExceptACancellation) {
    enum class Outcome { text, noText, failure, cancellation };
    struct Case {
        Outcome outcome;
        bool finished;
        bool queued;
        bool attempted;
        std::int64_t quality;
        std::int64_t outgoing;
    };
    const std::vector<Case> cases{
        {Outcome::text, true, false, true, 1, 1},
        {Outcome::noText, true, false, true, 0, 1},
        {Outcome::failure, true, false, true, 0, 1},
        {Outcome::cancellation, false, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto process = BasicTextExtractionProcess::make(
            {.database = database,
             .extractText = [outcome = c.outcome](Models::Attachment) -> Task<std::optional<Identifier>> {
                 switch (outcome) {
                     case Outcome::text: co_return Identifier::random(16);
                     case Outcome::noText: co_return std::nullopt;
                     case Outcome::failure: throw std::runtime_error("unreadable");
                     case Outcome::cancellation: throw CancellationError();
                 }
                 co_return std::nullopt;
             },
             .application = ApplicationClient::ApplicationClient::alwaysActive(),
             .authentication = Authentication::Authentication::temporary(),
             .delay = []() -> Task<void> { co_return; }});
        auto attachment = queuedAttachment();
        const auto before = metadataOf(attachment);
        ASSERT_EQ(count("attachments_needing_processing"), 1);
        const bool finished = MainLoop::runUntilComplete(process->extract(attachment, device().id));
        const int line = static_cast<int>(c.outcome);
        EXPECT_EQ(finished, c.finished) << line;
        EXPECT_EQ(count("attachments_needing_processing"), c.queued ? 1 : 0) << line;
        EXPECT_EQ(metadataOf(attachment).hasAttemptedTextExtraction(), c.attempted) << line;
        EXPECT_EQ(metadataOf(attachment).textExtractionQuality(), c.quality) << line;
        EXPECT_EQ(count("outgoing_activities"), c.outgoing) << line;
        if (!c.attempted) {
            EXPECT_EQ(metadataOf(attachment), before) << line;
        }
        database->write("DELETE FROM attachments_needing_processing;");
    }
}

// The running process works through the queue once a registered user is signed in.
TEST_F(BasicTextExtractionTest, TheRunningProcessDrainsTheQueue) {
    auto authentication = Authentication::Authentication::temporary();
    auto process = BasicTextExtractionProcess::make(
        {.database = database,
         .extractText = [](Models::Attachment) -> Task<std::optional<Identifier>> { co_return Identifier::random(16); },
         .application = ApplicationClient::ApplicationClient::alwaysActive(),
         .authentication = authentication,
         .delay = []() -> Task<void> { co_return; }});
    auto first = queuedAttachment();
    auto second = queuedAttachment();
    ASSERT_EQ(count("attachments_needing_processing"), 2);
    const auto user = accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    ASSERT_TRUE(quoril::testing::eventually([&] { return count("attachments_needing_processing") == 0; }));
    EXPECT_EQ(metadataOf(first).textExtractionQuality(), 1);
    EXPECT_EQ(metadataOf(second).textExtractionQuality(), 1);
}

}  // namespace
}  // namespace quoril::ApplicationStore
