#include "Base64URL/Base64URL.hpp"
#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using Turn = SmartDocument::Turn;
using Provider = SmartDocument::Provider;

const Identifier turnID = Identifier::fromBase64URLEncoded("dHVybi0x");
const Identifier accountID = Identifier::fromBase64URLEncoded("YWNjb3VudA");
const Date madeAt = dateAt(1'700'000'000'123'456);

SmartDocument::UserInput input() {
    return {SmartDocument::User::account(accountID), "Hello"};
}

SmartDocument::AssistantOutput answer(std::string content) {
    return {Identifier::fromBase64URLEncoded("b3V0cHV0"), std::move(content), std::nullopt, std::nullopt};
}

Turn turn(std::vector<SmartDocument::AssistantOutputOrTool> outputs, std::optional<Turn::State> state = std::nullopt) {
    return Turn(turnID, madeAt, Provider::defaultProvider(), SmartDocument::SystemPrompt::defaultPrompt(), input(),
                std::move(outputs), std::move(state));
}

TEST(SmartDocumentTurn, CurrentFormGoldenTextAndRoundTrip) {
    Turn completed = turn({answer("Hi")});
    EXPECT_EQ(completed.state, Turn::State::completed());
    EXPECT_EQ(completed.toJSON().encode(),
              R"({"date":"2023-11-14T22:13:20.123456Z","id":"dHVybi0x","outputs":[{"content":"Hi","id":"b3V0cHV0",)"
              R"("type":"assistant_output"}],"provider":{"model":"openai:gpt-5-nano","type":"velmora"},)"
              R"("system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn","user_input":{"content":"Hello",)"
              R"("type":"user_input","user":{"id":"YWNjb3VudA","type":"account"}}})");
    EXPECT_EQ(Turn::fromJSON(completed.toJSON()), completed);

    // A completed state is left out: read back it is completed with outputs and pending without.
    Turn empty = turn({}, Turn::State::completed());
    EXPECT_EQ(empty.toJSON().find("state"), nullptr);
    EXPECT_EQ(Turn::fromJSON(empty.toJSON()).state, Turn::State::pending());

    std::unordered_set<Turn> distinct;
    for (const Turn::State& state : {Turn::State::retrying({1, 3, madeAt, "busy"}), Turn::State::failed(),
                                     Turn::State::failed("boom"), Turn::State::pending(), Turn::State::processing(),
                                     Turn::State::awaitingApproval(), Turn::State::canceled()}) {
        Turn withState = turn({answer("Hi")}, state);
        EXPECT_EQ(Turn::fromJSON(withState.toJSON()), withState) << withState.toJSON().encode();
        EXPECT_EQ(withState.isActionable(), state.isTerminal());
        EXPECT_EQ(withState.canRetry(), state.canRetry());
        EXPECT_EQ(withState.canCancel(), state.canCancel());
        distinct.insert(withState);
    }
    EXPECT_EQ(distinct.size(), 7u);

    // Without input the key is left out.
    Turn noInput = completed;
    noInput.input = std::nullopt;
    EXPECT_EQ(noInput.toJSON().find("user_input"), nullptr);
    EXPECT_EQ(Turn::fromJSON(noInput.toJSON()), noInput);
}

TEST(SmartDocumentTurn, BadStatesFallBackToTheDefault) {
    JSON text = turn({answer("Hi")}).toJSON();
    for (const char* state : {R"({"type":"processing","retry":{"attempt":1,"message":"m","next_attempt_at":)"
                              R"("2023-11-14T22:13:20.000000Z"}})",
                              R"("processing")", R"({"kind":"failed"})", "null"}) {
        EXPECT_EQ(Turn::fromJSON(with(text, "state", parse(state))).state, Turn::State::completed()) << state;
        JSON noOutputs = with(with(text, "state", parse(state)), "outputs", JSON::array());
        EXPECT_EQ(Turn::fromJSON(noOutputs).state, Turn::State::pending()) << state;
    }
    EXPECT_EQ(Turn::fromJSON(with(text, "state", parse(R"({"type":"dreaming"})"))).state, Turn::State::completed());
}

TEST(SmartDocumentTurn, OlderFormsAreReadAsTurns) {
    const std::string inputText =
        R"({"type":"user_input","user":{"type":"account","id":"YWNjb3VudA"},"content":"Hello",)"
        R"("date":"2023-11-14T22:13:20.123456Z"})";
    Turn exchange =
        Turn::fromJSON(parse(R"({"type":"user_assistant_exchange","id":"dHVybi0x","user_input":)" + inputText + "}"));
    EXPECT_EQ(exchange, turn({}, Turn::State::pending()));
    EXPECT_EQ(exchange.provider, Provider::defaultProvider());

    Turn answered = Turn::fromJSON(parse(
        R"({"type":"user_assistant_exchange","id":"dHVybi0x","state":{"type":"failed"},"user_input":)" + inputText +
        R"(,"assistant_output":{"type":"assistant_output","id":"b3V0cHV0","content":"Hi",)"
        R"("provider":{"type":"claude","model":"haiku-4.5"},"system_prompt":"Be brief"}})"));
    EXPECT_EQ(answered.provider, Provider(ClaudeModel(ClaudeFamily::Case::haiku4p5)));
    EXPECT_EQ(answered.systemPrompt(), "Be brief");
    EXPECT_EQ(answered.outputs, std::vector<SmartDocument::AssistantOutputOrTool>{answer("Hi")});
    EXPECT_EQ(answered.state, Turn::State::failed());

    Turn oldest =
        Turn::fromJSON(parse(R"({"type":"assistant_output","id":"dHVybi0x","content":"Old answer",)"
                             R"("date":"2023-11-14T22:13:20.123456Z","system_prompt":"DEFAULT_SYSTEM_PROMPT",)"
                             R"("provider":{"openAI":{"_0":"gpt-4o"}}})"));
    EXPECT_EQ(oldest.input, std::nullopt);
    ASSERT_EQ(oldest.outputs.size(), 1u);
    EXPECT_EQ(oldest.outputs[0].assistant()->id, turnID);
    EXPECT_EQ(oldest.outputs[0].assistant()->content, "Old answer");
    EXPECT_EQ(oldest.state, Turn::State::completed());
    EXPECT_EQ(*oldest.toJSON().stringValue("type"), "turn");

    // Missing pieces of each form, and an unknown type.
    struct Failure {
        std::string text;
        DecodingError::Case errorCase;
        std::string description;
    };
    const std::vector<Failure> failures{
        {R"({"type":"user_assistant_exchange","id":"dHVybi0x","user_input":{"type":"user_input",)"
         R"("user":{"type":"account","id":"YWNjb3VudA"},"content":"Hello"}})",
         DecodingError::Case::keyNotFound, ""},
        {R"({"type":"user_assistant_exchange","id":"dHVybi0x","user_input":)" + inputText +
             R"(,"assistant_output":{"type":"assistant_output","id":"b3V0cHV0","content":"Hi","system_prompt":"x"}})",
         DecodingError::Case::keyNotFound, ""},
        {R"({"type":"assistant_output","id":"dHVybi0x","date":"2023-11-14T22:13:20.123456Z",)"
         R"("system_prompt":"x","provider":{"type":"claude","model":"haiku-3"}})",
         DecodingError::Case::keyNotFound, ""},
        {R"({"type":"message","id":"dHVybi0x"})", DecodingError::Case::dataCorrupted,
         "Incorrect type: message, expected turn"},
        {R"({"id":"dHVybi0x"})", DecodingError::Case::keyNotFound, ""},
    };
    for (const Failure& failure : failures)
        EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { Turn::fromJSON(parse(failure.text)); }),
                                    failure.errorCase, failure.description))
            << failure.text;
    JSON missingOutputs = turn({}).toJSON();
    missingOutputs.removeValue("outputs");
    EXPECT_TRUE(thrownError<DecodingError>([&] { Turn::fromJSON(missingOutputs); }));
}

TEST(SmartDocumentTurn, SystemPromptRule) {
    Turn subject = turn({});
    for (const char* text : {"  DEFAULT_SYSTEM_PROMPT\n", "Long text <!-- QUORIL_DEFAULT_SYSTEM_PROMPT --> more"}) {
        subject.setSystemPrompt(text);
        EXPECT_TRUE(subject.systemPromptType.isDefault()) << text;
        EXPECT_EQ(subject.systemPrompt(), "DEFAULT_SYSTEM_PROMPT");
        EXPECT_EQ(Turn::fromJSON(with(subject.toJSON(), "system_prompt", JSON(text))).systemPromptType,
                  SmartDocument::SystemPrompt::defaultPrompt());
    }
    subject.setSystemPrompt("Be brief  ");
    EXPECT_EQ(subject.systemPrompt(), "Be brief  ");
    EXPECT_EQ(Turn::fromJSON(subject.toJSON()).systemPrompt(), "Be brief  ");
}

TEST(SmartDocumentTurn, DerivedIdentifiersAreStable) {
    Turn subject = turn({});
    const Identifier inputID = subject.inputID();
    EXPECT_EQ(inputID.base64URLEncodedString(),
              base64URLEncodedString(Data{'t', 'u', 'r', 'n', '-', '1', '-', 'i', 'n', 'p', 'u', 't'}));
    EXPECT_NE(inputID, subject.outputID());
    EXPECT_NE(inputID, subject.id);
    EXPECT_EQ(turn({answer("x")}).inputID(), inputID);
    EXPECT_EQ(subject.outputID().data(), (Data{'t', 'u', 'r', 'n', '-', '1', '-', 'o', 'u', 't', 'p', 'u', 't'}));
}

TEST(SmartDocumentTurn, LegacyGeminiSignaturesFollowTheProvider) {
    const std::string output =
        R"([{"type":"assistant_output","id":"b3V0cHV0","content":"","tool_calls":[)"
        R"({"id":"call-1","function":{"name":"search","input":{}},"thought_signature":"sig"},)"
        R"({"id":"call-2","function":{"name":"search","input":{}},"reasoning":{"type":"gemini_thought_signature",)"
        R"("thought_signature":"kept"},"thought_signature":"ignored"}]}])";
    auto callsUnder = [&](const Provider& provider) {
        JSON text = with(turn({}).toJSON(), "outputs", parse(output));
        text.set("provider", provider.toJSON());
        return *Turn::fromJSON(text).outputs[0].assistant()->toolCalls;
    };
    const Provider relayedGemini =
        Provider::remote(accountID, Provider(VelmoraModel::fromRawValue("gemini:gemini-2.5-pro")));
    auto kept = callsUnder(relayedGemini);
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_NE(kept[0].geminiThoughtSignature(), nullptr);
    EXPECT_EQ(*kept[0].geminiThoughtSignature(), "sig");
    EXPECT_EQ(*kept[1].geminiThoughtSignature(), "kept");
    EXPECT_EQ(kept[0].legacyThoughtSignature(), std::nullopt);
    EXPECT_EQ(*callsUnder(GeminiModel(GeminiFamily::Case::gemini2_5Flash))[0].geminiThoughtSignature(), "sig");

    auto dropped = callsUnder(OpenAIModel(OpenAIFamily::Case::gpt4o));
    EXPECT_EQ(dropped[0].reasoning, std::nullopt);
    EXPECT_EQ(dropped[0].legacyThoughtSignature(), std::nullopt);
    EXPECT_EQ(*dropped[1].geminiThoughtSignature(), "kept");
}

TEST(SmartDocumentTurn, ApprovalRoundsOfTheOutputs) {
    const Identifier roundID = Identifier::fromBase64URLEncoded("cm91bmQ");
    SmartDocument::ToolCall call("call-1", {"delete_file", {}});
    SmartDocument::ProposedActionSet round{
        roundID,
        {SmartDocument::ProposedAction::fromJSON(
            parse(R"({"id":"p1","description":"Delete","shape":{"type":"binary","tool_call":)" +
                  call.toJSON().encode() + "}}"))}};
    SmartDocument::ApprovalDecisionSet decisions{roundID, {{"p1", true, std::nullopt, std::nullopt}}};
    EXPECT_EQ(turn({round}).pendingApprovalRound(), round);
    EXPECT_EQ(turn({round, decisions}).pendingApprovalRound(), std::nullopt);
    EXPECT_EQ(turn({round, decisions}).unexecutedApprovalRound(), std::pair(round, decisions));
    EXPECT_EQ(turn({round, decisions, SmartDocument::Tool{"call-1", {}}}).unexecutedApprovalRound(), std::nullopt);
}

TEST(SmartDocumentTurn, PlainCoderDates) {
    using SmartDocumentCoding::DateForm;
    // Fractions a double holds exactly, so that the dates come back to the nanosecond.
    const Date quarter = dateAt(1'700'000'000'250'000);
    Turn retrying = turn({answer("Hi")}, Turn::State::retrying({1, 3, dateAt(1'700'000'060'500'000), "busy"}));
    retrying.date = quarter;
    JSON plain = retrying.toJSON(DateForm::secondsSinceReferenceDate);
    EXPECT_EQ(plain.doubleValue("date"), 721692800.25);
    EXPECT_EQ(Turn::fromJSON(plain, DateForm::secondsSinceReferenceDate), retrying);
    EXPECT_TRUE(thrownError<DecodingError>([&] { Turn::fromJSON(plain); }));
    EXPECT_TRUE(
        thrownError<DecodingError>([&] { Turn::fromJSON(retrying.toJSON(), DateForm::secondsSinceReferenceDate); }));
    // A count of seconds beyond what Date holds is still a date: the distant one on its side.
    EXPECT_EQ(Turn::fromJSON(with(plain, "date", JSON(1e300)), DateForm::secondsSinceReferenceDate).date, distantFuture);
    EXPECT_EQ(Turn::fromJSON(with(plain, "date", JSON(-1e300)), DateForm::secondsSinceReferenceDate).date, distantPast);
}

}  // namespace
}  // namespace quoril::Models
