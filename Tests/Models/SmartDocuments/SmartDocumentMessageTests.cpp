#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using Message = SmartDocument::Message;
using Turn = SmartDocument::Turn;
using Provider = SmartDocument::Provider;
using User = SmartDocument::User;

const Identifier alice = Identifier::fromBase64URLEncoded("YWxpY2U");
const Identifier bob = Identifier::fromBase64URLEncoded("Ym9i");
const Identifier laptop = Identifier::fromBase64URLEncoded("bGFwdG9w");
const Identifier attachment = Identifier::fromBase64URLEncoded("ZmlsZQ");

Identifier identifier(std::string_view text) {
    return Identifier(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Turn turn(std::string_view id, std::optional<SmartDocument::UserInput> input,
          std::vector<SmartDocument::AssistantOutputOrTool> outputs, Provider provider = Provider::defaultProvider(),
          std::optional<Turn::State> state = std::nullopt) {
    return Turn(identifier(id), dateAt(1'700'000'000'000'000), std::move(provider),
                SmartDocument::SystemPrompt::defaultPrompt(), std::move(input), std::move(outputs), std::move(state));
}

SmartDocument::AssistantOutput answer(std::string content,
                                      std::optional<std::vector<SmartDocument::ToolCall>> calls = std::nullopt) {
    return {identifier("answer"), std::move(content), std::move(calls), std::nullopt};
}

SmartDocument::UserAnnotation note(std::string content) {
    return {identifier("note"), User::account(bob), std::move(content), dateAt(1'700'000'100'000'000)};
}

TEST(SmartDocument, CodedFormGoldenTextAndRoundTrip) {
    SmartDocument document{
        "Plans",
        {turn("t1", SmartDocument::UserInput{User::account(alice), "Hi"}, {answer("Hello")}), note("Remember"),
         Message::textContext(attachment), Message::imageContext(identifier("image"))}};
    const std::string text = document.toJSON().encode();
    EXPECT_EQ(text,
              R"({"messages":[{"date":"2023-11-14T22:13:20.000000Z","id":"dDE","outputs":[{"content":"Hello",)"
              R"("id":"YW5zd2Vy","type":"assistant_output"}],"provider":{"model":"openai:gpt-5-nano",)"
              R"("type":"velmora"},"system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn","user_input":)"
              R"({"content":"Hi","type":"user_input","user":{"id":"YWxpY2U","type":"account"}}},)"
              R"({"content":"Remember","date":"2023-11-14T22:15:00.000000Z","id":"bm90ZQ","type":"user_annotation",)"
              R"("user":{"id":"Ym9i","type":"account"}},{"attachment_id":"ZmlsZQ","type":"text_context"},)"
              R"({"attachment_id":"aW1hZ2U","type":"image_context"}],"name":"Plans"})");
    EXPECT_EQ(SmartDocument::fromJSON(JSON::decode(text)), document);

    SmartDocument unnamed{std::nullopt, document.messages};
    EXPECT_EQ(unnamed.toJSON().find("name"), nullptr);
    JSON wrapped = unnamed.toJSON();
    wrapped.set("type", JSON("smart_document"));
    wrapped.set("version", JSON(3));
    wrapped.set("name", JSON());
    EXPECT_EQ(SmartDocument::fromJSON(wrapped), unnamed);

    std::unordered_set<SmartDocument> distinct{document, unnamed, SmartDocument{"Plans", {}}, SmartDocument{}};
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(SmartDocument::Job::smartRename, "smart_rename");
}

TEST(SmartDocument, MessageKindsAndErrors) {
    JSON exchange =
        parse(R"({"type":"user_assistant_exchange","id":"dDE","user_input":{"type":"user_input","content":"Hi",)"
              R"("user":{"type":"device","id":"bGFwdG9w"},"date":"2023-11-14T22:13:20.000000Z"}})");
    EXPECT_TRUE(Message::fromJSON(exchange).isTurn());
    JSON oldest = parse(R"({"type":"assistant_output","id":"dDE","date":"2023-11-14T22:13:20.000000Z",)"
                        R"("provider":{"type":"claude","model":"haiku-3"},"system_prompt":"x","content":"c"})");
    EXPECT_TRUE(Message::fromJSON(oldest).isTurn());

    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { Message::fromJSON(parse(R"({"type":"poll"})")); }),
                                DecodingError::Case::dataCorrupted, "Unknown message type: poll"));
    auto unknown = thrownError<DecodingError>([] {
        SmartDocument::fromJSON(parse(R"({"messages":[{"type":"text_context","attachment_id":"ZmlsZQ"},)"
                                      R"({"type":"poll"}]})"));
    });
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->codingPath(), (CodingPath{"type"}));
    for (const char* text : {R"({"type":"text_context"})", R"({"type":7})", R"({"attachment_id":"ZmlsZQ"})"})
        EXPECT_TRUE(thrownError<DecodingError>([&] { Message::fromJSON(parse(text)); })) << text;
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { SmartDocument::fromJSON(parse(R"({"name":"x"})")); }),
                                DecodingError::Case::keyNotFound));

    Message context = Message::textContext(attachment);
    EXPECT_EQ(context.toJSON().encode(), R"({"attachment_id":"ZmlsZQ","type":"text_context"})");
    EXPECT_EQ(context.id(), attachment);
    EXPECT_EQ(context.attachmentID(), attachment);
    EXPECT_EQ(context.inputID(), std::nullopt);
    EXPECT_EQ(Message(note("n")).inputID(), std::nullopt);
    EXPECT_EQ(Message(note("n")).attachmentID(), std::nullopt);
    Message withoutInput = turn("t9", std::nullopt, {});
    EXPECT_EQ(withoutInput.input(), nullptr);
    EXPECT_NE(withoutInput.inputID(), withoutInput.id());
    EXPECT_NE(Message::textContext(attachment), Message::imageContext(attachment));
}

TEST(SmartDocument, EmptyDocumentQueries) {
    for (const SmartDocument& document : {SmartDocument{}, SmartDocument{"Named", {}}}) {
        EXPECT_TRUE(document.isEmpty());
        EXPECT_EQ(lastTurn(document.messages), nullptr);
        EXPECT_EQ(document.lastProvider(std::nullopt), std::nullopt);
        EXPECT_EQ(document.lastProvider(alice), std::nullopt);
        EXPECT_EQ(document.messageIDWaitingForLLMResponse(), std::nullopt);
        EXPECT_EQ(document.userInputWaitingForLLMResponse(), std::nullopt);
        EXPECT_TRUE(document.terminalTurnIDs().empty());
        EXPECT_FALSE(document.hasRemoteTurns());
        EXPECT_EQ(document.renderedAsPlainText([](const User&) { return std::nullopt; },
                                               [](const SmartDocument::ToolCall&) { return std::nullopt; }),
                  "");
    }
}

TEST(SmartDocument, LookupsAndTurnQueries) {
    const Provider claude = ClaudeModel(ClaudeFamily::Case::haiku4p5);
    const Provider local = LocalModel(LocalFamily::Case::qwen3_5__4B);
    SmartDocument document{
        std::nullopt,
        {
            turn("t1", SmartDocument::UserInput{User::account(alice), "a"}, {answer("x")}, claude,
                 Turn::State::completed()),
            Message::textContext(attachment),
            turn("t2", std::nullopt, {}, Provider::defaultProvider(), Turn::State::awaitingApproval()),
            turn("t3", SmartDocument::UserInput{User::account(bob), "b"}, {}, local, Turn::State::failed()),
            Message::textContext(attachment),
            turn("t4", SmartDocument::UserInput{User::device(laptop), "c"}, {answer("y")},
                 Provider::remote(laptop, local)),
        }};
    EXPECT_EQ(document.index(attachment), 1u);
    EXPECT_EQ(document.message(attachment), &document.messages[1]);
    EXPECT_EQ(document.index(identifier("t3")), 3u);
    EXPECT_EQ(document.index(identifier("nope")), std::nullopt);
    EXPECT_EQ(document.message(identifier("nope")), nullptr);
    EXPECT_EQ(lastTurn(document.messages)->id, identifier("t4"));

    EXPECT_EQ(document.terminalTurnIDs(),
              (std::vector<Identifier>{identifier("t1"), identifier("t3"), identifier("t4")}));
    EXPECT_TRUE(document.hasRemoteTurns());
    // The last turn has outputs; t3 has none and an input; t2 has neither.
    EXPECT_EQ(document.messageIDWaitingForLLMResponse(), identifier("t3"));
    EXPECT_EQ(document.userInputWaitingForLLMResponse()->content, "b");
    document.messages.erase(document.messages.begin() + 3);
    EXPECT_EQ(document.messageIDWaitingForLLMResponse(), identifier("t2"));
    EXPECT_EQ(document.userInputWaitingForLLMResponse(), std::nullopt);

    // A device-written last turn is skipped when an account is asked for.
    EXPECT_EQ(document.lastProvider(std::nullopt), Provider::remote(laptop, local));
    EXPECT_EQ(document.lastProvider(alice), claude);
    EXPECT_EQ(document.lastProvider(bob), std::nullopt);
    const SmartDocument plain{std::nullopt, {turn("t", std::nullopt, {})}};
    EXPECT_FALSE(plain.hasRemoteTurns());
}

TEST(SmartDocument, PlainTextRendering) {
    using ToolCall = SmartDocument::ToolCall;
    const ToolCall search("c1", {"search_items", {}});
    const ToolCall read("c2", {"read_file", {}});
    SmartDocument::ProposedActionSet round{
        identifier("round"),
        {SmartDocument::ProposedAction::fromJSON(
            parse(R"({"id":"p1","description":"Delete it","shape":{"type":"binary","tool_call":)" +
                  read.toJSON().encode() + "}}"))}};
    SmartDocument::ApprovalDecisionSet decisions{identifier("round"), {{"p1", false, std::nullopt, std::nullopt}}};
    SmartDocument document{
        "Not rendered",
        {
            turn("t1", SmartDocument::UserInput{User::account(bob), "Question"}, {answer("")}),
            Message::imageContext(attachment),
            turn("t2", SmartDocument::UserInput{User::account(alice), "Find"},
                 {answer("Looking", std::vector<ToolCall>{search, read}), SmartDocument::Tool{"c1", {}},
                  answer("", std::vector<ToolCall>{}), round, decisions}),
            note("A note"),
            Message::textContext(attachment),
        }};
    const std::string text = document.renderedAsPlainText(
        [](const User& user) -> std::optional<std::string> {
            if (user.id == alice) return "Alice";
            return std::nullopt;
        },
        [](const ToolCall&) { return std::nullopt; });
    EXPECT_EQ(text,
              "Question\n\nAlice: Find\n\nLooking\n\nCalling 2 tool(s)... (search items, read file)\n\n"
              "Tool call complete.\n\nCalling 0 tool(s)... ()\n\nProposed: Delete it\n\n"
              "Decision: p1 approved=false\n\nA note");
    const std::string described = document.renderedAsPlainText([](const User&) { return std::nullopt; },
                                                               [](const ToolCall& call) -> std::optional<std::string> {
                                                                   if (call.id == "c2") return "Reading a file";
                                                                   return std::nullopt;
                                                               });
    EXPECT_NE(described.find("(search items, Reading a file)"), std::string::npos);
}

}  // namespace
}  // namespace quoril::Models
