#include "ApplicationStore/Helpers/StreamedTurnMerge.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentApprovals.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentEncryptedMetadata;
using Models::SmartDocument;
using Models::StreamingRemoteTurn;
using Models::Testing::sampleAttachment;
using Output = SmartDocument::AssistantOutputOrTool;
using State = SmartDocument::TurnState;
using Testing::identifier;
using Testing::turn;

Models::Attachment conversation(std::vector<SmartDocument::Message> messages, std::int64_t generation = 1) {
    auto attachment = sampleAttachment(
        Models::AttachmentMetadata::AttachmentType::Case::file,
        AttachmentEncryptedMetadata::conversation(SmartDocument{"Talk", std::move(messages)}, std::nullopt));
    attachment.generation = generation;
    return attachment;
}

StreamingRemoteTurn broadcast(const SmartDocument::Turn& remote) {
    return StreamingRemoteTurn{remote.id, identifier("YXR0"), Data(32, 7),
                               remote.toJSON(Models::SmartDocumentCoding::DateForm::secondsSinceReferenceDate).encode(),
                               Models::Testing::dateAt(9)};
}

Output answer(const char* id, const char* text) {
    return SmartDocument::AssistantOutput{identifier(id), text, std::nullopt, std::nullopt};
}
Output toolResult() {
    return SmartDocument::Tool{"call", {}};
}
Output proposal() {
    return SmartDocument::ProposedActionSet{identifier("cm91bmQ"), {}};
}
Output decisions(bool approved) {
    return SmartDocument::ApprovalDecisionSet{
        identifier("cm91bmQ"), {SmartDocument::ApprovalDecision{"p", approved, std::nullopt, std::nullopt}}};
}

TEST(StreamedTurnMerge, BroadcastTurnsFollowThePrecedenceRules) {
    struct Case {
        const char* label;
        State localState;
        std::vector<Output> localOutputs;
        State remoteState;
        std::vector<Output> remoteOutputs;
        bool replaced;
    };
    std::vector<Case> cases{
        {"final local failed wins", State::failed(), {}, State::completed(), {answer("YQ", "x")}, false},
        {"final local canceled wins", State::canceled(), {}, State::completed(), {answer("YQ", "x")}, false},
        {"final local completed wins", State::completed(), {answer("YQ", "x")}, State::processing(), {}, false},
        {"completed replaces processing", State::processing(), {}, State::completed(), {answer("YQ", "x")}, true},
        {"failed replaces pending", State::pending(), {}, State::failed(), {}, true},
        {"processing replaces pending", State::pending(), {}, State::processing(), {answer("YQ", "x")}, true},
        {"processing replaces processing", State::processing(), {}, State::processing(), {answer("YQ", "x")}, true},
        {"processing never replaces awaiting approval", State::awaitingApproval(), {}, State::processing(), {}, false},
        {"processing keeps a local pending approval",
         State::processing(),
         {proposal()},
         State::processing(),
         {},
         false},
        {"processing with the approval too",
         State::processing(),
         {proposal()},
         State::processing(),
         {proposal(), answer("YQ", "x")},
         true},
        {"processing keeps local tool use",
         State::processing(),
         {toolResult()},
         State::processing(),
         {answer("YQ", "x")},
         false},
        {"local decision missing remotely wins",
         State::awaitingApproval(),
         {proposal(), decisions(true)},
         State::completed(),
         {proposal()},
         false},
        {"a different decision is missing too",
         State::processing(),
         {proposal(), decisions(true)},
         State::completed(),
         {proposal(), decisions(false)},
         false},
        {"the same decision lets the broadcast in",
         State::processing(),
         {proposal(), decisions(true)},
         State::completed(),
         {proposal(), decisions(true)},
         true},
        {"awaiting approval takes a completed broadcast",
         State::awaitingApproval(),
         {},
         State::completed(),
         {answer("YQ", "x")},
         true},
    };
    for (const auto& row : cases) {
        auto local = turn("dHVybg", "question", row.localOutputs, row.localState);
        auto remote = turn("dHVybg", "question", row.remoteOutputs, row.remoteState);
        auto attachment = conversation({local});
        auto merged = applying(attachment, {broadcast(remote)});
        auto mergedTurn = *merged.smartDocument()->messages.front().turn();
        EXPECT_EQ(mergedTurn == remote, row.replaced) << row.label;
        EXPECT_EQ(mergedTurn == local, !row.replaced) << row.label;
        if (!row.replaced) {
            EXPECT_EQ(merged, attachment) << row.label;
        }
    }
}

TEST(StreamedTurnMerge, LaterBroadcastsSeeEarlierReplacementsAndUnknownTurnsAreSkipped) {
    auto local = turn("dHVybg", "q", {}, State::pending());
    auto processing = turn("dHVybg", "q", {toolResult()}, State::processing());
    auto plainProcessing = turn("dHVybg", "q", {answer("YQ", "x")}, State::processing());
    auto stranger = turn("b3RoZXI", "q", {}, State::completed());
    StreamingRemoteTurn empty{identifier("dHVybg"), identifier("YXR0"), Data(32, 7), std::nullopt,
                              Models::Testing::dateAt(1)};
    auto attachment = conversation({local, SmartDocument::Message::textContext(identifier("Y3R4"))});
    // The second is judged against the first: it has no tool use, so the first stays.
    auto merged = applying(attachment, {empty, broadcast(stranger), broadcast(processing), broadcast(plainProcessing)});
    EXPECT_EQ(*merged.smartDocument()->messages.front().turn(), processing);
    EXPECT_EQ(merged.smartDocument()->messages.size(), 2u);
    EXPECT_EQ(merged.smartDocument()->name, "Talk");
    EXPECT_EQ(applying(attachment, std::vector<StreamingRemoteTurn>{}), attachment);
}

TEST(StreamedTurnMerge, StreamedTextBecomesAnAssistantOutput) {
    auto local = turn("dHVybg", "q", {answer("b2xk", "stored")}, State::processing());
    SmartDocument::UserAnnotation note{identifier("bm90ZQ"), SmartDocument::User::account(identifier("dXNlcg")), "n",
                                       Models::Testing::dateAt(2)};
    auto attachment = conversation({note, local});

    auto once = applying(attachment, "streamed", identifier("dHVybg"), identifier("bmV3"));
    auto outputs = once.smartDocument()->messages[1].turn()->outputs;
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1], answer("bmV3", "streamed"));
    EXPECT_EQ(once.smartDocument()->messages[1].turn()->state, State::processing());
    // The edited metadata is exactly what writing the whole changed document gives.
    EXPECT_EQ(once.encryptedMetadata, AttachmentEncryptedMetadata::conversation(*once.smartDocument(), std::nullopt));
    auto job = attachment;
    job.encryptedMetadata = AttachmentEncryptedMetadata::job(*attachment.smartDocument());
    auto streamedJob = applying(job, "streamed", identifier("dHVybg"), identifier("bmV3"));
    EXPECT_TRUE(streamedJob.isJob());
    EXPECT_EQ(streamedJob.smartDocument(), once.smartDocument());
    // A context message carrying the turn's identifier as its attachment is not a turn.
    auto withContext = conversation({SmartDocument::Message::textContext(identifier("dHVybg")), local});
    EXPECT_EQ(applying(withContext, "x", identifier("dHVybg"), std::nullopt), withContext);
    EXPECT_EQ(applying(once, "more", identifier("dHVybg"), identifier("bmV3")), once);     // same output: kept
    EXPECT_EQ(applying(attachment, "x", identifier("b2xk"), std::nullopt), attachment);    // not a message id
    EXPECT_EQ(applying(attachment, "x", identifier("bm90ZQ"), std::nullopt), attachment);  // an annotation

    auto twice = applying(applying(attachment, "a", identifier("dHVybg"), std::nullopt), "a", identifier("dHVybg"),
                          std::nullopt);
    EXPECT_EQ(twice.smartDocument()->messages[1].turn()->outputs.size(), 3u);
    // The metadata keeps its kind.
    EXPECT_TRUE(twice.isConversation());
    auto file = sampleAttachment();
    EXPECT_EQ(applying(file, "x", identifier("dHVybg"), std::nullopt), file);
}

TEST(StreamedTurnMerge, OnlyStoredDocumentsWithRemoteTurnsReceiveThem) {
    auto remote = turn("dHVybg", "q");
    remote.provider = SmartDocument::Provider::remote(identifier("bWFj"), SmartDocument::Provider::defaultProvider());
    EXPECT_TRUE(shouldReceiveStreamingRemoteTurns(conversation({remote}, 1)));
    EXPECT_FALSE(shouldReceiveStreamingRemoteTurns(conversation({remote}, 0)));
    EXPECT_FALSE(shouldReceiveStreamingRemoteTurns(conversation({turn("dHVybg", "q")}, 3)));
    EXPECT_FALSE(shouldReceiveStreamingRemoteTurns(sampleAttachment()));
}

}  // namespace
}  // namespace quoril::ApplicationStore
