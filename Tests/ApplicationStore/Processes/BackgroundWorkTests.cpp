#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"
#include "ApplicationStore/Processes/BackgroundWork.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Kind = Models::AttachmentNeedingProcessing::Kind;

class BackgroundWorkTest : public WorkflowFixture {
public:
    Models::Attachment queued(Kind kind, std::int64_t second = 0) {
        auto owner = item();
        auto made = Models::Testing::sampleAttachment();
        made.id = Identifier::random(16);
        made.itemID = owner.id;
        made.key = Encryption::Symmetric::makeKey();
        Database::AttachmentTable::insert(made, *database);
        Database::AttachmentNeedingProcessingTable::insertOrIgnore(
            {made.id, kind, Date(std::chrono::seconds(1'700'000'000 + second))}, *database);
        database->write("DELETE FROM outgoing_activities;");
        return made;
    }
    Models::ItemEncryptedMetadata metadataOf(const Models::Attachment& attachment) {
        return Database::ItemTable::getForID(attachment.itemID, *database)->encryptedMetadata;
    }
    std::int64_t rows() { return count("attachments_needing_processing"); }
    ApplicationClient::ApplicationClient application = ApplicationClient::ApplicationClient::alwaysActive();
};

// Advanced extraction records quality 2 for text and the attempt for every answer, except a cancellation:
// the run then stops with the row still queued and the item as it was.
TEST_F(BackgroundWorkTest, AdvancedExtractionRecordsEachAnswerButACancellationLeavesAllAsItWas) {
    enum class Outcome { text, noText, failure, cancellation };
    struct Case {
        Outcome outcome;
        bool drained;
        std::int64_t quality;
        bool attempted;
    };
    const std::vector<Case> cases{{Outcome::text, true, 2, true},
                                  {Outcome::noText, true, 0, true},
                                  {Outcome::failure, true, 0, true},
                                  {Outcome::cancellation, false, 0, false}};
    for (const auto& c : cases) {
        const auto attachment = queued(Kind::advancedTextExtraction);
        const auto before = metadataOf(attachment);
        auto extract = [outcome = c.outcome](Models::Attachment) -> Task<std::optional<Identifier>> {
            switch (outcome) {
                case Outcome::text: co_return Identifier::random(16);
                case Outcome::noText: co_return std::nullopt;
                case Outcome::failure: throw std::runtime_error("unreadable");
                case Outcome::cancellation: throw CancellationError();
            }
            co_return std::nullopt;
        };
        const bool drained = MainLoop::runUntilComplete(
            BackgroundWork::performAdvancedTextExtraction(application, database, deviceUser(), extract, 10));
        const int line = static_cast<int>(c.outcome);
        EXPECT_EQ(drained, c.drained) << line;
        EXPECT_EQ(rows(), c.drained ? 0 : 1) << line;
        EXPECT_EQ(metadataOf(attachment).textExtractionQuality(), c.quality) << line;
        EXPECT_EQ(metadataOf(attachment).hasAttemptedTextExtraction(), c.attempted) << line;
        if (!c.attempted) {
            EXPECT_EQ(metadataOf(attachment), before) << line;
            EXPECT_EQ(count("outgoing_activities"), 0) << line;
        }
        database->write("DELETE FROM attachments_needing_processing;");
    }
}

// Indexing goes newest first; an error leaves its row and the rest queued and ends the run. Pruning with
// nothing to prune reports done.
TEST_F(BackgroundWorkTest, AnIndexingErrorEndsTheRunWithItsRowStillQueued) {
    const auto oldest = queued(Kind::searchIndexing, 1);
    const auto middle = queued(Kind::searchIndexing, 2);
    const auto newest = queued(Kind::searchIndexing, 3);
    std::vector<Identifier> seen;
    auto index = [&](Models::Attachment attachment) -> Task<std::optional<Identifier>> {
        seen.push_back(attachment.id);
        if (attachment.id == middle.id) throw std::runtime_error("index unavailable");
        co_return attachment.id;
    };
    MainLoop::runUntilComplete(BackgroundWork::performSearchIndexing(application, database, index));
    EXPECT_EQ(seen, (std::vector<Identifier>{newest.id, middle.id}));
    EXPECT_EQ(rows(), 2);

    // Nothing processed to prune: the first pass deletes nothing and the run reports the queue empty.
    EXPECT_TRUE(MainLoop::runUntilComplete(BackgroundWork::performProcessedActivityDeletion(application, database, 500)));
}

// The desktop client starts a kind only with its identifier, a signed-in user and work due.
TEST_F(BackgroundWorkTest, TheClientStartsOnlyConfiguredKindsWithAUserAndWorkDue) {
    LocalEnvironment::LocalEnvironment environment;
    environment.backgroundSearchIndexTaskIdentifier = [] { return std::nullopt; };
    environment.backgroundTextExtractionTaskIdentifier = [] { return std::string("text"); };
    environment.backgroundDeleteProcessedActivitiesTaskIdentifier = [] { return std::string("prune"); };
    auto authentication = Authentication::Authentication::temporary();
    auto indexed = std::make_shared<std::atomic<int>>(0);
    auto extracted = std::make_shared<std::atomic<int>>(0);
    auto client = BackgroundTaskClient::catalystProduction(
        application, authentication, database, environment,
        [indexed](Models::Attachment) -> Task<std::optional<Identifier>> {
            ++*indexed;
            co_return std::nullopt;
        },
        [extracted](Models::Attachment) -> Task<std::optional<Identifier>> {
            ++*extracted;
            co_return std::nullopt;
        });
    queued(Kind::searchIndexing);
    queued(Kind::advancedTextExtraction);

    client.registerForBackgroundTasks();
    MainLoop::runUntilComplete(client.scheduleTextExtractionTask());
    EXPECT_EQ(*extracted, 0);  // nobody signed in

    const auto user = accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    client.registerForBackgroundTasks();
    ASSERT_TRUE(quoril::testing::eventually([&] { return *extracted == 1 && rows() == 1; }));
    MainLoop::runUntilComplete(client.scheduleSearchIndexTask());
    MainLoop::runUntilComplete(client.unregisterAllBackgroundTasks());
    EXPECT_EQ(*indexed, 0);
    EXPECT_EQ(rows(), 1);

    queued(Kind::advancedTextExtraction);
    MainLoop::runUntilComplete(client.scheduleTextExtractionTask());
    ASSERT_TRUE(quoril::testing::eventually([&] { return *extracted == 2; }));
}

}  // namespace
}  // namespace quoril::ApplicationStore
