#include "ApplicationStore/Queries/AttachmentQueries.hpp"

#include "ApplicationStore/Helpers/StreamedTurnMerge.hpp"
#include "CombineExtensions/TestScheduler.hpp"
#include "Database/AttachmentTestSupport.hpp"
#include "Database/Publishers/PublisherTestSupport.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/StreamingRemoteTurnTable.hpp"
#include "Platform/Reactive/Sink.hpp"

#include "ApplicationStore/Queries/QueryTestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Testing::Values;

using namespace std::chrono_literals;
using Database::AttachmentTable;
using Database::testing::attachmentRecord;
using Database::testing::childRecord;
using Database::testing::date;
using Database::testing::id;
using Models::Attachment;
using Models::ThumbnailQuality;
using Type = Database::testing::AttachmentType;

class AttachmentQueriesTests : public Database::testing::PublisherFixture {
protected:
    AttachmentQueriesTests() {
        database->execute("PRAGMA foreign_keys = OFF;");
        Database::SmartDocumentNeedingLocalLLMTable::createTableAndIndexes(*database);
        Database::StreamingRemoteTurnTable::createTableAndIndexes(*database);
    }

    Attachment thumbnail(const char* childID, const Attachment& parent, Type type, std::optional<std::string> path,
                         std::int64_t createdAt) {
        auto child = childRecord(childID, parent, type, std::optional<std::optional<std::string>>(path), createdAt);
        AttachmentTable::insert(child, *database);
        return child;
    }

    std::shared_ptr<CombineExtensions::TestScheduler> scheduler = CombineExtensions::TestScheduler::dispatchQueueTest();
};

TEST_F(AttachmentQueriesTests, PicksALocalThumbnailOfTheQualityAskedForThenAnyOther) {
    const auto original = attachmentRecord("b3Jp", "aXRlbQ");
    AttachmentTable::insert(original, *database);
    EXPECT_EQ(thumbnailAttachment(id("aXRlbQ"), ThumbnailQuality::standard, *database), std::nullopt);

    const auto remoteDefault = thumbnail("ZGVm", original, Type::Case::thumbnail, std::nullopt, 3'000'000);
    Values chosen(thumbnailPublisher(id("aXRlbQ"), ThumbnailQuality::standard, database));
    settle();
    // Nothing on this device: the lookup has nothing, the publisher the first the query gives.
    EXPECT_EQ(thumbnailAttachment(id("aXRlbQ"), ThumbnailQuality::standard, *database), std::nullopt);
    ASSERT_TRUE(chosen.all().back());
    EXPECT_EQ(chosen.all().back()->id, remoteDefault.id);

    const auto low = thumbnail("bG93", original, Type::Case::lowQualityThumbnail, "low.jpg", 1'000'000);
    EXPECT_EQ(thumbnailAttachment(id("aXRlbQ"), ThumbnailQuality::standard, *database)->id, low.id);
    const auto older = thumbnail("b2xk", original, Type::Case::thumbnail, "old.jpg", 2'000'000);
    const auto newer = thumbnail("bmV3", original, Type::Case::thumbnail, "new.jpg", 4'000'000);
    settle();
    EXPECT_EQ(thumbnailAttachment(id("aXRlbQ"), ThumbnailQuality::low, *database)->id, low.id);
    EXPECT_TRUE(thumbnailAttachment(id("aXRlbQ"), ThumbnailQuality::standard, *database)->isDefaultThumbnail());
    EXPECT_EQ(chosen.all().back()->id, newer.id) << "the later of two local default thumbnails";
    (void)older;
}

TEST_F(AttachmentQueriesTests, FollowsASpacesNewestItem) {
    Database::SpaceTable::insert(Database::testing::makeSpace("c3Ax", "Trip"), *database);
    Values first(firstItemPublisher(id("c3Ax"), database));
    settle();
    EXPECT_EQ(first.all(), std::vector<std::optional<Models::Item>>{std::nullopt});

    // A membership whose item row is not there yet publishes nothing until the row exists.
    Database::ItemMembershipTable::insert(Database::testing::makeMembership("c3Ax", "aXRlbQ", 5), *database);
    settle();
    EXPECT_EQ(first.all().size(), 1u);
    Database::ItemTable::insert(Database::testing::makeItem("aXRlbQ"), *database);
    settle();
    ASSERT_TRUE(first.all().back());
    EXPECT_EQ(first.all().back()->id, id("aXRlbQ"));

    database->execute("DROP TABLE item_memberships;");
    settle();
    EXPECT_EQ(first.all().back(), std::nullopt);
    EXPECT_TRUE(first.finished());
}

TEST_F(AttachmentQueriesTests, ShowsTheCloudAnswerBeforeTheOnDeviceOneBeforeOtherDevicesTurns) {
    Values shown(attachmentPublisher(id("Y29udg"), 200ms, database, scheduler));
    auto step = [&] {
        settle();
        scheduler->advance(1s);
        settle();
    };
    step();
    EXPECT_TRUE(shown.all().empty()) << "silent while the attachment has no row";

    auto turn = JSON::decode(
        R"({"date":"2023-11-14T22:13:20.000000Z","id":"dDE","system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn",)"
        R"("provider":{"model":"openai:gpt-5-nano","type":"velmora"},)"
        R"("user_input":{"content":"Hi","type":"user_input","user":{"id":"ZGV2","type":"device"}},"outputs":[]})");
    auto conversation = attachmentRecord("Y29udg", "aXRlbQ");
    conversation.encryptedMetadata = Models::AttachmentEncryptedMetadata::smartDocument(
        Models::SmartDocument::fromJSON(JSON::dictionary({{"messages", JSON::array({turn})}})));
    AttachmentTable::insert(conversation, *database);
    step();
    ASSERT_FALSE(shown.all().empty());
    const auto stored = shown.all().back();

    const Models::SmartDocument::UserInput input{Models::SmartDocument::User::device(id("ZGV2")), "Hi"};
    Models::SmartDocumentNeedingLocalLLM job{
        id("am9i"), id("Y29udg"), id("aXRlbQ"),
        {1, Models::LocalModel(Models::LocalFamily::Case::gptOSS), input, id("dDE"), id("bG9jYWw"), "prompt",
         std::nullopt},
        "on-device text", 0, date(1)};
    Database::SmartDocumentNeedingLocalLLMTable::insert(job, *database);
    step();
    EXPECT_EQ(shown.all().back(), applying(stored, "on-device text", id("dDE"), id("bG9jYWw")));

    Models::SmartDocumentUpload upload{id("dXA"),
                                       id("Y29udg"),
                                       id("aXRlbQ"),
                                       {1, Models::SmartDocument::Provider::defaultProvider(), input, id("dDE"),
                                        id("Y2xvdWQ"), "prompt", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt},
                                       "uploads/dXA",
                                       10,
                                       date(1),
                                       std::nullopt};
    auto request = Models::InProgressSmartDocumentUpload::make(upload, date(2));
    Database::InProgressSmartDocumentUploadTable::insert(request, *database);
    step();
    EXPECT_EQ(shown.all().back(), applying(stored, "on-device text", id("dDE"), id("bG9jYWw")))
        << "a request without text is passed over";
    Database::InProgressSmartDocumentUploadTable::appendStreamingContentForAttachmentID("cloud text", id("Y29udg"),
                                                                                        *database);
    step();
    EXPECT_EQ(shown.all().back(), applying(stored, "cloud text", id("dDE"), id("Y2xvdWQ")));

    // With neither row, the turns another device streams are folded in (a turn without data is left out).
    database->execute("DELETE FROM in_progress_smart_document_uploads; DELETE FROM smart_documents_needing_local_llm;");
    step();
    EXPECT_EQ(shown.all().back(), applying(stored, std::vector<Models::StreamingRemoteTurn>{}));
}

}  // namespace
}  // namespace quoril::ApplicationStore
