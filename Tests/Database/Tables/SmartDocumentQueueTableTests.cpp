#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Platform/Log/Logger.hpp"
#include "JSON/JSON.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Database/Tables/SmartDocumentQueueFixture.hpp"

namespace quoril::Database::testing {
namespace {

using Models::LocalFamily;
using Models::LocalModel;
using Models::SmartDocumentNeedingLocalLLM;
using Models::SmartDocumentNeedingRemoteProcessing;
using Provider = Models::SmartDocument::Provider;

Models::SmartDocument::UserInput userInput() {
    return {Models::SmartDocument::User::device(id("ZGV2")), "Summarise this"};
}

SmartDocumentNeedingLocalLLM localJob(std::string_view jobID, std::string_view attachmentID, std::int64_t attempts,
                                      std::int64_t createdAt) {
    return {id(jobID),
            id(attachmentID),
            id("aXRlbQ"),
            {1, LocalModel(LocalFamily::Case::gptOSS), userInput(), id("bXNn"), id("b3V0"), "prompt", "Be brief"},
            std::nullopt,
            attempts,
            date(createdAt)};
}

SmartDocumentNeedingRemoteProcessing remoteJob(std::string_view jobID, std::string_view attachmentID,
                                               std::string_view deviceID, std::int64_t attempts,
                                               std::int64_t createdAt) {
    return {id(jobID),
            id(attachmentID),
            id("aXRlbQ"),
            id(deviceID),
            {1, Provider::defaultProvider(), userInput(), id("bXNn"), std::nullopt, "prompt", std::nullopt},
            std::nullopt,
            attempts,
            date(createdAt)};
}

class SmartDocumentQueueTests : public ConversationFixture {
protected:
    SmartDocumentQueueTests() {
        SmartDocumentNeedingLocalLLMTable::createTableAndIndexes(*database);
        SmartDocumentNeedingRemoteProcessingTable::createTableAndIndexes(*database);
        for (const auto* attachmentID : {"YTE", "YTI", "YTM", "YTQ", "YTU"}) storeConversation(attachmentID, "aXRlbQ");
    }
};

// The attempt count a row carries places it first: a retried turn waits behind fresh ones however old it is;
// equal counts go by creation time, then by id text.
TEST_F(SmartDocumentQueueTests, LocalQueueRunsByAttemptCountThenCreationTimeThenID) {
    const auto retried = localJob("ajE", "YTE", 1, 1);
    const auto late = localJob("ajI", "YTI", 0, 9);
    const auto tieB = localJob("ajQ", "YTM", 0, 5);
    const auto tieA = localJob("ajM", "YTQ", 0, 5);
    auto streamed = localJob("ajU", "YTU", 2, 0);
    streamed.streamingContent = "partial";
    for (const auto& job : {retried, late, tieB, tieA, streamed}) {
        SmartDocumentNeedingLocalLLMTable::insert(job, *database);
    }

    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAll(*database), (std::vector{tieA, tieB, late, retried, streamed}));
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getForAttachmentID(id("YTU"), *database), streamed);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getForAttachmentID(id("bm9uZQ"), *database), std::nullopt);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getForItemID(id("aXRlbQ"), *database).size(), 5u);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getForID(late.id, *database), late);
}

TEST_F(SmartDocumentQueueTests, RemoteQueueOfOneDeviceRunsInQueueOrder) {
    const auto mineLater = remoteJob("cjE", "YTE", "bWFj", 0, 7);
    const auto mineRetried = remoteJob("cjI", "YTI", "bWFj", 3, 1);
    const auto mineFirst = remoteJob("cjM", "YTM", "bWFj", 0, 2);
    const auto other = remoteJob("cjQ", "YTQ", "b3RoZXI", 0, 0);
    for (const auto& job : {mineLater, mineRetried, mineFirst, other}) {
        SmartDocumentNeedingRemoteProcessingTable::insert(job, *database);
    }

    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getAllForTargetDeviceID(id("bWFj"), *database),
              (std::vector{mineFirst, mineLater, mineRetried}));
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getAll(*database),
              (std::vector{other, mineFirst, mineLater, mineRetried}));
    EXPECT_TRUE(SmartDocumentNeedingRemoteProcessingTable::getAllForTargetDeviceID(id("bm9uZQ"), *database).empty());
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getForAttachmentID(id("YTQ"), *database), other);
}

// One row per conversation and only for a stored conversation; a refused insert changes nothing.
TEST_F(SmartDocumentQueueTests, InsertsAreRefusedForASecondTurnOfAConversationOrAMissingOne) {
    const auto first = localJob("ajE", "YTE", 0, 1);
    SmartDocumentNeedingLocalLLMTable::insert(first, *database);
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>(
        [&] { SmartDocumentNeedingLocalLLMTable::insert(localJob("ajI", "YTE", 0, 2), *database); }));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>(
        [&] { SmartDocumentNeedingLocalLLMTable::insert(localJob("ajE", "YTI", 0, 2), *database); }));
    try {
        SmartDocumentNeedingLocalLLMTable::insert(localJob("ajM", "bm9uZQ", 0, 2), *database);
        ADD_FAILURE() << "a turn of a missing conversation was stored";
    } catch (const SQLite::SQLiteError& error) {
        EXPECT_EQ(error, SQLite::SQLiteError::constraintForeignkey);
    }
    auto orphan = remoteJob("cjE", "YTE", "bWFj", 0, 1);
    orphan.itemID = id("bm9uZQ");
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>(
        [&] { SmartDocumentNeedingRemoteProcessingTable::insert(orphan, *database); }));
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAll(*database), std::vector{first});
    EXPECT_EQ(count("smart_documents_needing_remote_processing"), 0u);

    // A follow-up deletes the conversation's row first, then queues the new turn.
    const auto followUp = localJob("ajI", "YTE", 0, 2);
    SmartDocumentNeedingLocalLLMTable::deleteWithAttachmentID(id("YTE"), *database);
    SmartDocumentNeedingLocalLLMTable::insert(followUp, *database);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAll(*database), std::vector{followUp});

    // Metadata with text that is not UTF-8 is refused by the encoder, before any statement runs.
    auto refusedByTheEncoder = [](const std::function<void()>& insert) {
        try {
            insert();
        } catch (const JSON::Error& error) {
            return error.errorCase() == JSON::Error::Case::invalidValue;
        }
        return false;
    };
    auto unreadable = remoteJob("cjI", "YTI", "bWFj", 0, 1);
    unreadable.metadata.systemPrompt = "\xff";
    EXPECT_TRUE(refusedByTheEncoder([&] { SmartDocumentNeedingRemoteProcessingTable::insert(unreadable, *database); }));
    auto unreadableLocal = localJob("ajM", "YTI", 0, 1);
    unreadableLocal.metadata.customPrompt = "\xc3";
    EXPECT_TRUE(refusedByTheEncoder([&] { SmartDocumentNeedingLocalLLMTable::insert(unreadableLocal, *database); }));
    EXPECT_EQ(count("smart_documents_needing_remote_processing"), 0u);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAll(*database), std::vector{followUp});
}

TEST_F(SmartDocumentQueueTests, AppendsJoinChunksInTheDatabaseAndIgnoreMissingRows) {
    SmartDocumentNeedingLocalLLMTable::insert(localJob("ajE", "YTE", 0, 1), *database);
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteJob("cjE", "YTI", "bWFj", 0, 1), *database);

    SmartDocumentNeedingLocalLLMTable::appendStreamingContent("Hel", id("ajE"), *database);
    SmartDocumentNeedingLocalLLMTable::appendStreamingContentForAttachmentID("lo", id("YTE"), *database);
    SmartDocumentNeedingLocalLLMTable::appendStreamingContent("", id("ajE"), *database);
    SmartDocumentNeedingLocalLLMTable::appendStreamingContent("lost", id("bm9uZQ"), *database);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getForID(id("ajE"), *database)->streamingContent, "Hello");
    EXPECT_EQ(count("smart_documents_needing_local_llm"), 1u);

    // An empty first chunk turns none into the empty text.
    SmartDocumentNeedingRemoteProcessingTable::appendStreamingContentForAttachmentID("", id("YTI"), *database);
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getForID(id("cjE"), *database)->streamingContent, "");
    SmartDocumentNeedingRemoteProcessingTable::appendStreamingContent("a'b", id("cjE"), *database);
    SmartDocumentNeedingRemoteProcessingTable::appendStreamingContentForAttachmentID("c", id("YTI"), *database);
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getForID(id("cjE"), *database)->streamingContent, "a'bc");

    // Content of another kind than text reads as none (a number would be stored as text: the column's affinity).
    database->execute("UPDATE smart_documents_needing_local_llm SET streaming_content = X'05';");
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAll(*database).front().streamingContent, std::nullopt);
}

// Deleting a conversation or its item takes its queued turns along; deletes by attachment or item touch
// nothing else.
TEST_F(SmartDocumentQueueTests, QueuedTurnsGoWithTheirConversationOrItem) {
    storeConversation("YjE", "aXRlbTI");
    SmartDocumentNeedingLocalLLMTable::insert(localJob("ajE", "YTE", 0, 1), *database);
    SmartDocumentNeedingLocalLLMTable::insert(localJob("ajI", "YTI", 0, 1), *database);
    auto elsewhere = localJob("ajM", "YjE", 0, 1);
    elsewhere.itemID = id("aXRlbTI");
    SmartDocumentNeedingLocalLLMTable::insert(elsewhere, *database);
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteJob("cjE", "YTE", "bWFj", 0, 1), *database);
    auto remoteElsewhere = remoteJob("cjI", "YjE", "bWFj", 0, 1);
    remoteElsewhere.itemID = id("aXRlbTI");
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteElsewhere, *database);

    AttachmentTable::deleteWithID(id("YTE"), *database);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAllIDs(*database), (std::vector{id("ajI"), id("ajM")}));
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getAllIDs(*database), std::vector{id("cjI")});

    ItemTable::deleteWithID(id("aXRlbTI"), *database);
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAllIDs(*database), std::vector{id("ajI")});
    EXPECT_EQ(count("smart_documents_needing_remote_processing"), 0u);

    SmartDocumentNeedingLocalLLMTable::deleteWithItemID(id("bm9uZQ"), *database);
    EXPECT_EQ(count("smart_documents_needing_local_llm"), 1u);
    SmartDocumentNeedingLocalLLMTable::deleteWithItemID(id("aXRlbQ"), *database);
    EXPECT_EQ(count("smart_documents_needing_local_llm"), 0u);
}

// A row that does not decode is logged and skipped by the queue reads, so the turns behind it still run;
// reads of that one row, and the item's listing, still fail.
TEST_F(SmartDocumentQueueTests, QueueReadsSkipAndLogARowThatDoesNotDecode) {
    const auto good = localJob("ajE", "YTE", 0, 5);
    SmartDocumentNeedingLocalLLMTable::insert(good, *database);
    SmartDocumentNeedingLocalLLMTable::insert(localJob("ajI", "YTI", 0, 1), *database);
    database->execute("UPDATE smart_documents_needing_local_llm SET metadata = '{\"version\": 1}' WHERE id = 'ajI';");
    const auto goodRemote = remoteJob("cjE", "YTE", "bWFj", 0, 5);
    SmartDocumentNeedingRemoteProcessingTable::insert(goodRemote, *database);
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteJob("cjI", "YTI", "bWFj", 0, 1), *database);
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteJob("cjM", "YTM", "bWFj", 0, 2), *database);
    database->execute("UPDATE smart_documents_needing_remote_processing SET id = 'bad!' WHERE id = 'cjI';");
    database->execute(
        "UPDATE smart_documents_needing_remote_processing SET target_device_id = 'bad!' WHERE id = 'cjM';");

    LogCapture log;
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAll(*database), std::vector{good});
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getAllForTargetDeviceID(id("bWFj"), *database),
              std::vector{goodRemote});
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getAll(*database), std::vector{goodRemote});
    EXPECT_TRUE(log.contains("smart-document-needing-local-llm-skipped id=ajI"));
    EXPECT_TRUE(log.contains("smart-document-needing-remote-processing-skipped id=bad!"));
    EXPECT_TRUE(log.contains("smart-document-needing-remote-processing-skipped id=cjM"));

    EXPECT_ANY_THROW(SmartDocumentNeedingLocalLLMTable::getForAttachmentID(id("YTI"), *database));
    EXPECT_ANY_THROW(SmartDocumentNeedingLocalLLMTable::getForID(id("ajI"), *database));
    EXPECT_ANY_THROW(SmartDocumentNeedingLocalLLMTable::getForItemID(id("aXRlbQ"), *database));
    EXPECT_TRUE(throwsError<Identifier::Error>(
        [&] { SmartDocumentNeedingRemoteProcessingTable::getForAttachmentID(id("YTM"), *database); }));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
        database->execute("UPDATE smart_documents_needing_local_llm SET created_at = 'yesterday' WHERE id = 'ajE';");
        SmartDocumentNeedingLocalLLMTable::getForAttachmentID(id("YTE"), *database);
    }));

    // The id lookups keep every row whose id reads, whatever the rest of the row holds.
    EXPECT_EQ(SmartDocumentNeedingRemoteProcessingTable::getAllIDsForAttachmentIDs(
                  {id("YTE"), id("YTI"), id("YTM"), id("bm9uZQ")}, *database),
              (std::vector{id("cjE"), id("cjM")}));
    EXPECT_EQ(SmartDocumentNeedingLocalLLMTable::getAllIDsForAttachmentIDs({id("YTI")}, *database),
              std::vector{id("ajI")});
    EXPECT_TRUE(SmartDocumentNeedingLocalLLMTable::getAllIDsForAttachmentIDs({}, *database).empty());
}

}  // namespace
}  // namespace quoril::Database::testing
