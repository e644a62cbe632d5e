#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Streams/SmartDocumentWorkStream.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Database/Tables/SmartDocumentQueueFixture.hpp"
#include "Database/Streams/WorkStreamTestSupport.hpp"

#include <map>

namespace quoril::Database {
namespace {

using namespace testing;
using Models::SmartDocumentNeedingLocalLLM;
using Models::SmartDocumentNeedingRemoteProcessing;

Models::SmartDocument::UserInput userInput() {
    return {Models::SmartDocument::User::device(id("ZGV2")), "Summarise this"};
}

SmartDocumentNeedingLocalLLM localTurn(std::string_view turnID, std::string_view attachmentID, std::int64_t createdAt) {
    return {id(turnID),
            id(attachmentID),
            id("aXRlbQ"),
            {1, Models::LocalModel(Models::LocalFamily::Case::gptOSS), userInput(), id("bXNn"), std::nullopt, "prompt",
             std::nullopt},
            std::nullopt,
            0,
            date(createdAt)};
}

SmartDocumentNeedingRemoteProcessing remoteTurn(std::string_view turnID, std::string_view attachmentID,
                                                std::string_view deviceID, std::int64_t createdAt) {
    return {id(turnID),
            id(attachmentID),
            id("aXRlbQ"),
            id(deviceID),
            {1, Models::SmartDocument::Provider::defaultProvider(), userInput(), id("bXNn"), std::nullopt, "prompt",
             std::nullopt},
            std::nullopt,
            0,
            date(createdAt)};
}

// The queued turns' identifiers, joined with ",".
template <typename Element>
std::string turns(const std::vector<Element>& batch) {
    std::string text;
    for (const auto& element : batch) {
        const auto& row = [&]() -> const auto& {
            if constexpr (std::is_same_v<Element, AttachmentNeedingLocalLLMResponse>) {
                return element.smartDocumentNeedingLocalLLM;
            } else {
                return element.smartDocumentNeedingRemoteProcessing;
            }
        }
        ();
        text += (text.empty() ? "" : ",") + row.id.base64URLEncodedString();
        EXPECT_EQ(element.attachment.id, row.attachmentID);
    }
    return text;
}

class SmartDocumentWorkStreamTests : public ConversationFixture {
protected:
    SmartDocumentWorkStreamTests() {
        SmartDocumentNeedingLocalLLMTable::createTableAndIndexes(*database);
        SmartDocumentNeedingRemoteProcessingTable::createTableAndIndexes(*database);
        for (const auto* attachmentID : {"YTE", "YTI", "YTM"}) storeConversation(attachmentID, "aXRlbQ");
    }
    void settle() { SQLite::testing::drain(database->sqlite()->publisherQueue()); }
};

TEST_F(SmartDocumentWorkStreamTests, ATurnComesOnceForItsDeviceAndAgainOnlyWhenRequeued) {
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteTurn("ajE", "YTE", "ZGV2", 1), *database);
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteTurn("ajI", "YTI", "b3Ro", 2), *database);
    Collector remote(AttachmentsStream::needingRemoteProcessing(id("ZGV2"), database).makeAsyncIterator(),
                     turns<AttachmentNeedingRemoteProcessing>);
    ASSERT_TRUE(remote.waitFor("ajE"));

    // Streamed text changes no key; a higher attempt count does.
    SmartDocumentNeedingRemoteProcessingTable::appendStreamingContent("partial", id("ajE"), *database);
    settle();
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteTurn("ajM", "YTM", "ZGV2", 3), *database);
    ASSERT_TRUE(remote.waitFor("ajM"));
    database->write("UPDATE smart_documents_needing_remote_processing SET attempt_count=1 WHERE id='ajE';");
    ASSERT_TRUE(remote.waitForCount(3));
    EXPECT_EQ(remote.values(), (std::vector<std::string>{"ajE", "ajM", "ajE"}));
}

TEST_F(SmartDocumentWorkStreamTests, TurnsQueuedWhileTheConsumerIsBusyAreAllInTheBatchItTakes) {
    auto sequence = AttachmentsStream::needingRemoteProcessing(id("ZGV2"), database);
    auto iterator = sequence.makeAsyncIterator();
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteTurn("ajE", "YTE", "ZGV2", 1), *database);
    settle();
    SmartDocumentNeedingRemoteProcessingTable::insert(remoteTurn("ajI", "YTI", "ZGV2", 2), *database);
    settle();
    auto batch = MainLoop::runUntilComplete(iterator.next());
    ASSERT_TRUE(batch);
    EXPECT_EQ(turns(*batch), "ajE,ajI");
}

TEST_F(SmartDocumentWorkStreamTests, TheLocalModelTakesTurnsOnlyWhileAvailableAndLosesNone) {
    auto [availability, available] = AsyncStream<bool>::makeStream();
    SmartDocumentNeedingLocalLLMTable::insert(localTurn("ajE", "YTE", 1), *database);
    Collector local(
        AttachmentsStream::needingLocalLLMResponse(AnyAsyncSequence<bool>(availability), database).makeAsyncIterator(),
        turns<AttachmentNeedingLocalLLMResponse>);
    settle();
    available.yield(false);
    SmartDocumentNeedingLocalLLMTable::insert(localTurn("ajI", "YTI", 2), *database);
    settle();
    EXPECT_TRUE(local.values().empty());
    available.yield(true);
    ASSERT_TRUE(local.inbox->waitUntil([](const std::vector<std::string>& values) {
        std::string all;
        for (const auto& value : values) all += value + ",";
        return all.find("ajE") != std::string::npos && all.find("ajI") != std::string::npos;
    }));
    // Unavailable and back with nothing new: nothing is handed over again.
    available.yield(false);
    available.yield(true);
    SmartDocumentNeedingLocalLLMTable::insert(localTurn("ajM", "YTM", 3), *database);
    ASSERT_TRUE(local.waitFor("ajM"));
    std::map<std::string, int> handedOver;
    for (const auto& value : local.values()) {
        for (const auto* turn : {"ajE", "ajI", "ajM"}) handedOver[turn] += value.find(turn) != std::string::npos;
    }
    EXPECT_EQ(handedOver, (std::map<std::string, int>{{"ajE", 1}, {"ajI", 1}, {"ajM", 1}}));
}

}  // namespace
}  // namespace quoril::Database
