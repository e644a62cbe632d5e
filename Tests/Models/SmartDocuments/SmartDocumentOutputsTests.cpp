#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentApprovals.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputEntry.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using Output = SmartDocument::AssistantOutput;
using ToolCall = SmartDocument::ToolCall;
using Entry = SmartDocument::AssistantOutputOrTool;
using ProposedAction = SmartDocument::ProposedAction;

const std::string outputID = "b3V0cHV0LWlk";
const std::string roundID = "cm91bmQtaWQ";

ToolCall call(std::string id, std::string name) {
    return ToolCall(std::move(id), {std::move(name), {{"query", JSON("notes")}}});
}

SmartDocument::ProposedActionSet sampleRound() {
    ProposedAction binary{"p1", "Delete the draft", "draft.txt", {ProposedAction::Binary{call("c1", "delete_item")}}};
    ProposedAction chooseOne{
        "p2",
        "Pick a folder",
        std::nullopt,
        {ProposedAction::ChooseOne{
            {{"a1", "Inbox", call("c2", "move_item")}, {"a2", "Archive", call("c3", "move_item")}}, "a2"}}};
    return {Identifier::fromBase64URLEncoded(roundID), {binary, chooseOne}};
}

TEST(SmartDocumentOutputs, AssistantOutputGoldenFormAndRoundTrip) {
    Output output{
        Identifier::fromBase64URLEncoded(outputID), "Here",
        std::vector<ToolCall>{ToolCall("c1", {"search_items", {{"q", JSON("a/b")}}}, ToolCall::Reasoning{"sig"})},
        Output::Reasoning{Output::ResponsesAPIEncryptedContent{std::nullopt, "enc", std::nullopt}}};
    EXPECT_EQ(output.toJSON().encode(),
              R"({"content":"Here","id":"b3V0cHV0LWlk","reasoning":{"encrypted_content":"enc","type":)"
              R"("responses_api_encrypted_content"},"tool_calls":[{"function":{"input":{"q":"a\/b"},"name":)"
              R"("search_items"},"id":"c1","reasoning":{"thought_signature":"sig","type":)"
              R"("gemini_thought_signature"}}],"type":"assistant_output"})");
    EXPECT_EQ(Output::fromJSON(output.toJSON()), output);
    ASSERT_NE(output.responsesAPIEncryptedReasoning(), nullptr);
    EXPECT_EQ(output.geminiThoughtSignature(), nullptr);

    // Absent and empty tool-call lists are kept apart.
    Output bare{output.id, "", std::nullopt, std::nullopt};
    Output empty{output.id, "", std::vector<ToolCall>{}, std::nullopt};
    EXPECT_EQ(bare.toJSON().find("tool_calls"), nullptr);
    EXPECT_EQ(empty.toJSON().encode(),
              R"({"content":"","id":"b3V0cHV0LWlk","tool_calls":[],"type":"assistant_output"})");
    EXPECT_EQ(Output::fromJSON(bare.toJSON()), bare);
    EXPECT_EQ(Output::fromJSON(empty.toJSON()), empty);
    EXPECT_NE(bare, empty);
}

TEST(SmartDocumentOutputs, EveryReasoningFormRoundTrips) {
    std::vector<Output::Reasoning> forms{
        {Output::ResponsesAPIEncryptedContent{"r1", "enc",
                                              std::vector<SmartDocument::ResponsesAPIReasoningSummaryItem>{
                                                  {"summary_text", "Thinking"}, {std::nullopt, std::nullopt}}}},
        {Output::ClaudeThinkingBlocks{
            {{SmartDocument::ClaudeThinkingBlock::Kind::thinking, "hm", "s", std::nullopt},
             {SmartDocument::ClaudeThinkingBlock::Kind::redactedThinking, std::nullopt, std::nullopt, "opaque"}}}},
        {Output::GeminiThoughtSignature{"sig"}},
        {Output::MistralThinkingBlocks{{{"step one"}, {"step two"}}}},
    };
    std::unordered_set<Output::Reasoning> distinct;
    for (const auto& form : forms) {
        EXPECT_EQ(Output::Reasoning::fromJSON(form.toJSON()), form) << form.toJSON().encode();
        distinct.insert(form);
    }
    EXPECT_EQ(distinct.size(), forms.size());
    EXPECT_EQ(SmartDocument::ClaudeThinkingBlock(
                  {SmartDocument::ClaudeThinkingBlock::Kind::redactedThinking, std::nullopt, std::nullopt, "opaque"})
                  .toJSON()
                  .encode(),
              R"({"data":"opaque","type":"redacted_thinking"})");
}

TEST(SmartDocumentOutputs, ReadingErrors) {
    struct Case {
        std::function<void()> read;
        DecodingError::Case errorCase;
        std::string description;
    };
    const JSON output = parse(R"({"type":"assistant_output","id":"b3V0cHV0LWlk","content":"x"})");
    std::vector<Case> cases{
        {[&] { Output::fromJSON(with(output, "id", std::nullopt)); }, DecodingError::Case::keyNotFound, ""},
        {[&] { Output::fromJSON(with(output, "type", JSON("tool"))); }, DecodingError::Case::dataCorrupted,
         "Incorrect type: tool, expected assistant_ouptut"},
        {[] { SmartDocument::Tool::fromJSON(parse(R"({"type":"assistant_output","id":"c","content":{}})")); },
         DecodingError::Case::dataCorrupted, "Incorrect type: assistant_output, expected tool"},
        {[] { SmartDocument::Tool::fromJSON(parse(R"({"type":"tool","id":"c","content":[1]})")); },
         DecodingError::Case::typeMismatch, ""},
        {[] { Output::Reasoning::fromJSON(parse(R"({"type":"responses_api_encrypted_content"})")); },
         DecodingError::Case::keyNotFound, ""},
        {[] { Output::Reasoning::fromJSON(parse(R"({"type":"openai"})")); }, DecodingError::Case::dataCorrupted, ""},
        {[] { SmartDocument::ClaudeThinkingBlock::fromJSON(parse(R"({"type":"thought"})")); },
         DecodingError::Case::dataCorrupted, ""},
        {[] { ToolCall::Reasoning::fromJSON(parse(R"({"type":"claude","thought_signature":"s"})")); },
         DecodingError::Case::dataCorrupted, ""},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        auto error = thrownError<DecodingError>(cases[index].read);
        EXPECT_TRUE(isDecodingError(error, cases[index].errorCase, cases[index].description)) << "case " << index;
    }
    auto typeError = thrownError<DecodingError>([&] { Output::fromJSON(with(output, "type", JSON("tool"))); });
    ASSERT_TRUE(typeError);
    EXPECT_EQ(typeError->codingPath(), CodingPath{"type"});
}

TEST(SmartDocumentOutputs, LegacyThoughtSignatureIsKeptPrivatelyAndNeverWritten) {
    const JSON legacy = parse(R"({"id":"c1","function":{"name":"f","input":{}},"thought_signature":"old"})");
    ToolCall read = ToolCall::fromJSON(legacy);
    ToolCall plain = ToolCall::fromJSON(with(legacy, "thought_signature", std::nullopt));
    EXPECT_FALSE(read.reasoning);
    EXPECT_EQ(read.geminiThoughtSignature(), nullptr);
    EXPECT_EQ(read.legacyThoughtSignature(), "old");
    EXPECT_NE(read, plain);
    EXPECT_EQ(read.toJSON().encode(), R"({"function":{"input":{},"name":"f"},"id":"c1"})");

    ToolCall kept = read.migratingLegacySignature(true);
    ASSERT_NE(kept.geminiThoughtSignature(), nullptr);
    EXPECT_EQ(*kept.geminiThoughtSignature(), "old");
    EXPECT_FALSE(kept.legacyThoughtSignature());
    EXPECT_EQ(read.migratingLegacySignature(false), plain);
    // Reasoning that is already there wins over a legacy signature.
    ToolCall both = ToolCall::fromJSON(
        with(legacy, "reasoning", parse(R"({"type":"gemini_thought_signature","thought_signature":"new"})")));
    EXPECT_EQ(*both.migratingLegacySignature(true).geminiThoughtSignature(), "new");
}

TEST(SmartDocumentOutputs, ToolContentKeepsNestedJSON) {
    SmartDocument::Tool tool{"c1", {{"rows", parse(R"([1,2.5,null,{"a":[true]}])")}, {"none", JSON()}}};
    EXPECT_EQ(tool.toJSON().encode(),
              R"({"content":{"none":null,"rows":[1,2.5,null,{"a":[true]}]},"id":"c1","type":"tool"})");
    EXPECT_EQ(SmartDocument::Tool::fromJSON(tool.toJSON()), tool);
}

TEST(SmartDocumentApprovals, RoundGoldenFormAndLookups) {
    auto round = sampleRound();
    EXPECT_EQ(
        round.toJSON().encode(),
        R"({"actions":[{"description":"Delete the draft","id":"p1","preview":"draft.txt","shape":{"tool_call":)"
        R"({"function":{"input":{"query":"notes"},"name":"delete_item"},"id":"c1"},"type":"binary"}},)"
        R"({"description":"Pick a folder","id":"p2","shape":{"alternatives":[{"id":"a1","label":"Inbox",)"
        R"("tool_call":{"function":{"input":{"query":"notes"},"name":"move_item"},"id":"c2"}},{"id":"a2",)"
        R"("label":"Archive","tool_call":{"function":{"input":{"query":"notes"},"name":"move_item"},"id":"c3"}}],)"
        R"("recommended_id":"a2","type":"choose_one"}}],"id":"cm91bmQtaWQ","type":"proposed_actions"})");
    EXPECT_EQ(SmartDocument::ProposedActionSet::fromJSON(round.toJSON()), round);

    const ProposedAction& binary = round.actions[0];
    const ProposedAction& chooseOne = round.actions[1];
    EXPECT_EQ(binary.toolCall("a9")->id, "c1");
    EXPECT_EQ(binary.toolCall(std::nullopt)->id, "c1");
    EXPECT_EQ(chooseOne.toolCall(std::nullopt), nullptr);  // the recommendation is no fallback
    EXPECT_EQ(chooseOne.toolCall("a2")->id, "c3");
    EXPECT_EQ(chooseOne.toolCall("a9"), nullptr);

    round.actions.push_back({"p1", "Second with the same id", std::nullopt, binary.shape});
    EXPECT_EQ(round.action("p1")->description, "Delete the draft");
    EXPECT_EQ(round.action("p3"), nullptr);

    // Without a recommendation the key is left out and read back as absent.
    ProposedAction::Shape plain{ProposedAction::ChooseOne{{}, std::nullopt}};
    EXPECT_EQ(plain.toJSON().encode(), R"({"alternatives":[],"type":"choose_one"})");
    EXPECT_EQ(ProposedAction::Shape::fromJSON(plain.toJSON()), plain);
}

TEST(SmartDocumentApprovals, DecisionsAndReadingErrors) {
    SmartDocument::ApprovalDecisionSet decisions{
        Identifier::fromBase64URLEncoded(roundID),
        {{"p1", false, std::nullopt, "Keep it"}, {"p2", true, "a1", std::nullopt}}};
    EXPECT_EQ(decisions.toJSON().encode(),
              R"({"decisions":[{"approved":false,"feedback":"Keep it","proposal_id":"p1"},{"alternative_id":"a1",)"
              R"("approved":true,"proposal_id":"p2"}],"round_id":"cm91bmQtaWQ","type":"approval_decisions"})");
    EXPECT_EQ(SmartDocument::ApprovalDecisionSet::fromJSON(decisions.toJSON()), decisions);
    EXPECT_EQ(decisions.decision("p2")->alternativeID, "a1");
    EXPECT_EQ(decisions.decision("p9"), nullptr);

    auto wrongRound =
        thrownError<DecodingError>([&] { SmartDocument::ProposedActionSet::fromJSON(decisions.toJSON()); });
    EXPECT_TRUE(isDecodingError(wrongRound, DecodingError::Case::dataCorrupted,
                                "Incorrect type: approval_decisions, expected proposed_actions"));
    auto wrongShape = thrownError<DecodingError>(
        [] { ProposedAction::Shape::fromJSON(parse(R"({"type":"pick_many","alternatives":[]})")); });
    EXPECT_TRUE(isDecodingError(wrongShape, DecodingError::Case::dataCorrupted,
                                "Unknown ProposedAction.Shape type: pick_many"));
    auto noApproval =
        thrownError<DecodingError>([] { SmartDocument::ApprovalDecision::fromJSON(parse(R"({"proposal_id":"p1"})")); });
    EXPECT_TRUE(isDecodingError(noApproval, DecodingError::Case::keyNotFound));
    auto nullFeedback = SmartDocument::ApprovalDecision::fromJSON(
        parse(R"({"proposal_id":"p1","approved":true,"feedback":null,"alternative_id":null})"));
    EXPECT_EQ(nullFeedback, (SmartDocument::ApprovalDecision{"p1", true, std::nullopt, std::nullopt}));
}

TEST(SmartDocumentOutputEntry, ReadsEachFormByItsTypeAndRoundTripsAList) {
    std::vector<Entry> entries{
        Output{Identifier::fromBase64URLEncoded(outputID), "Hi", std::nullopt, std::nullopt},
        SmartDocument::Tool{"c1", {{"ok", JSON(true)}}},
        sampleRound(),
        SmartDocument::ApprovalDecisionSet{Identifier::fromBase64URLEncoded(roundID),
                                           {{"p1", true, std::nullopt, std::nullopt}}},
    };
    for (std::size_t index = 0; index < entries.size(); ++index) {
        Entry read = Entry::fromJSON(entries[index].toJSON());
        EXPECT_EQ(read, entries[index]) << index;
        EXPECT_EQ(read.value().index(), index);
    }
    EXPECT_TRUE(entries[1].isTool());
    EXPECT_FALSE(entries[0].isTool());
    EXPECT_NE(entries[2].proposedActions(), nullptr);
    EXPECT_EQ(entries[2].approvalDecisions(), nullptr);
    EXPECT_NE(entries[3].approvalDecisions(), nullptr);

    const std::string unreadable =
        "Could not decode as AssistantOutput, Tool, ProposedActionSet, or ApprovalDecisionSet";
    for (const char* text : {R"({"type":"image","id":"x"})", R"({"type":"assistant_output","content":"no id"})",
                             R"({"type":"proposed_actions","id":"cm91bmQtaWQ","actions":[{"id":"p"}]})", R"([])"}) {
        auto error = thrownError<DecodingError>([&] { Entry::fromJSON(parse(text)); });
        EXPECT_TRUE(isDecodingError(error, DecodingError::Case::dataCorrupted, unreadable)) << text;
    }
}

}  // namespace
}  // namespace quoril::Models

namespace quoril::Models {
namespace {

using namespace Testing;

SmartDocument::ProposedActionSet roundWith(std::string id) {
    using Action = SmartDocument::ProposedAction;
    Action binary{"p1", "Delete", std::nullopt, {Action::Binary{SmartDocument::ToolCall("c1", {"delete_item", {}})}}};
    Action chooseOne{"p2",
                     "Move",
                     std::nullopt,
                     {Action::ChooseOne{{{"a1", "Inbox", SmartDocument::ToolCall("c2", {"move_item", {}})}}, "a1"}}};
    return {Identifier::fromBase64URLEncoded(id), {binary, chooseOne}};
}

SmartDocument::ApprovalDecisionSet decide(const std::string& round,
                                          std::vector<SmartDocument::ApprovalDecision> decisions) {
    return {Identifier::fromBase64URLEncoded(round), std::move(decisions)};
}

SmartDocument::Tool result(std::string id) {
    return {std::move(id), {}};
}

TEST(SmartDocumentApprovalStatus, PendingRoundIsTheLatestUndecidedOne) {
    using Outputs = std::vector<SmartDocument::AssistantOutputOrTool>;
    EXPECT_FALSE(pendingApprovalRound({}));
    EXPECT_EQ(pendingApprovalRound(Outputs{roundWith("cjE")}), roundWith("cjE"));
    EXPECT_FALSE(pendingApprovalRound(Outputs{roundWith("cjE"), decide("cjE", {})}));
    // A decision set standing before its round still decides it.
    EXPECT_FALSE(pendingApprovalRound(Outputs{decide("cjE", {}), roundWith("cjE")}));
    EXPECT_EQ(pendingApprovalRound(Outputs{roundWith("cjE"), decide("cjE", {}), roundWith("cjI")}), roundWith("cjI"));
}

TEST(SmartDocumentApprovalStatus, UnexecutedRoundWaitsForEveryDecisionsToolResult) {
    using Outputs = std::vector<SmartDocument::AssistantOutputOrTool>;
    const auto round = roundWith("cjE");
    const SmartDocument::ApprovalDecision approveBinary{"p1", true, std::nullopt, std::nullopt};
    const SmartDocument::ApprovalDecision rejectMove{"p2", false, std::nullopt, "no"};
    const SmartDocument::ApprovalDecision approveUnknownAlternative{"p2", true, "a9", std::nullopt};
    const SmartDocument::ApprovalDecision unknownProposal{"p9", true, std::nullopt, std::nullopt};

    EXPECT_FALSE(unexecutedApprovalRound(Outputs{round}));
    auto waiting = unexecutedApprovalRound(Outputs{round, decide("cjE", {approveBinary, rejectMove})});
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->first, round);
    EXPECT_EQ(waiting->second, decide("cjE", {approveBinary, rejectMove}));
    // The approved call's result alone leaves the rejection waiting for a result under the proposal's id.
    EXPECT_TRUE(unexecutedApprovalRound(Outputs{round, decide("cjE", {approveBinary, rejectMove}), result("c1")}));
    EXPECT_FALSE(unexecutedApprovalRound(
        Outputs{round, decide("cjE", {approveBinary, rejectMove}), result("c1"), result("p2")}));
    // An approval that names no call, and a decision for an unknown proposal, need nothing.
    EXPECT_FALSE(unexecutedApprovalRound(Outputs{round, decide("cjE", {approveUnknownAlternative, unknownProposal})}));
    // The last decision set of the round counts.
    EXPECT_FALSE(unexecutedApprovalRound(Outputs{round, decide("cjE", {approveBinary}), decide("cjE", {})}));
}

}  // namespace
}  // namespace quoril::Models
