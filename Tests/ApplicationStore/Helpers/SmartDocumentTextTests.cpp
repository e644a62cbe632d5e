#include "ApplicationStore/Helpers/SmartDocumentText.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"

namespace quoril::ApplicationStore {
namespace {

using Models::SmartDocument;
using Output = SmartDocument::AssistantOutputOrTool;
using Testing::identifier;
using Testing::turn;

Output answer(const char* id, std::string content,
              std::optional<std::vector<SmartDocument::ToolCall>> calls = std::nullopt, bool withReasoning = false) {
    std::optional<SmartDocument::AssistantOutput::Reasoning> reasoning;
    if (withReasoning)
        reasoning =
            SmartDocument::AssistantOutput::Reasoning{SmartDocument::AssistantOutput::GeminiThoughtSignature{"sig"}};
    return SmartDocument::AssistantOutput{identifier(id), std::move(content), std::move(calls), std::move(reasoning)};
}

SmartDocument::ToolCall call(const char* name) {
    return SmartDocument::ToolCall(name, SmartDocument::ToolFunction{name, {}});
}

SmartDocument::UserAnnotation annotation(const char* id, std::string content) {
    return SmartDocument::UserAnnotation{identifier(id), SmartDocument::User::account(identifier("dXNlcg")),
                                         std::move(content), Models::Testing::dateAt(3)};
}

std::optional<std::string> describe(const SmartDocument::ToolCall& call) {
    if (call.id == "hidden") return std::nullopt;
    return call.id;
}

TEST(SmartDocumentText, FlatteningWithUTF16Ranges) {
    auto hi = turn("dEE", "Hi", {answer("YQ", "Hello")});
    auto tools = turn("dEI", "😀",
                      {answer("Yg", "first"), Output(SmartDocument::Tool{"x", {}}),
                       answer("Yw", "Done", std::vector{call("A"), call("hidden"), call("B")})});
    auto silent = turn("dEM", std::nullopt, {answer("ZA", "", std::vector{call("hidden")})});
    SmartDocument document{
        "Talk",
        {hi, SmartDocument::Message::textContext(identifier("Y3R4")), tools, silent, annotation("bm90ZQ", " note ")}};
    auto [text, ranges] = textAndRanges(document, describe);
    EXPECT_EQ(text, "Hi\n\nHello\n\n😀\n\nDone\n_A_\n_B_\n\n note ");
    EXPECT_EQ(ranges, (std::vector<MessageRange>{
                          {hi.inputID(), 0, 2},
                          {hi.id, 4, 5},
                          {tools.inputID(), 11, 2},  // one astral emoji is two UTF-16 units
                          {tools.id, 15, 12},
                          {identifier("bm90ZQ"), 29, 6},
                      }));
    EXPECT_EQ(ApplicationStore::text(document, [](const auto&) { return std::nullopt; }),
              "Hi\n\nHello\n\n😀\n\nDone\n\n note ");
}

TEST(SmartDocumentText, FirstAccessors) {
    auto noAnswer = turn("dEE", std::nullopt);
    auto later = turn("dEI", "q", {answer("YQ", "later")});
    SmartDocument document{std::nullopt, {annotation("bm90ZQ", "n"), noAnswer, later}};
    EXPECT_EQ(firstContent(document), std::nullopt);
    EXPECT_EQ(firstAssistantContent(document), "later");
    EXPECT_EQ(firstAnnotationContent(document), "n");
    EXPECT_EQ(firstAnnotation(SmartDocument{std::nullopt, {noAnswer, annotation("bm90ZQ", "n")}}), std::nullopt);
    EXPECT_EQ(firstContent(SmartDocument{std::nullopt, {turn("dEE", "input only")}}), "input only");

    SmartDocument other{std::nullopt, {noAnswer}};
    EXPECT_EQ(firstMessage(document, other)->id(), identifier("bm90ZQ"));
    EXPECT_EQ(firstMessage(document, document)->id(), later.id);
    EXPECT_EQ(firstMessage(document, std::nullopt), std::nullopt);
    EXPECT_EQ(firstMessage(SmartDocument{std::nullopt, {}}, other), std::nullopt);
}

TEST(SmartDocumentText, WordBudget) {
    auto context = SmartDocument::Message::imageContext(identifier("aW1n"));
    SmartDocument document{"Doc", {annotation("YTE", "one, two, three, four"), turn("dEE", "later turn"), context}};
    auto cut = applying(document, 3);
    ASSERT_EQ(cut.messages.size(), 2u);
    EXPECT_EQ(cut.messages[0].annotation()->content, "one, two, three");
    EXPECT_TRUE(cut.messages[1] == context);

    // A generous budget still drops trailing punctuation and every reasoning.
    SmartDocument reasoned{"Doc", {turn("dEE", "Why? ", {answer("YQ", "Because (see above).", std::nullopt, true)})}};
    auto generous = applying(reasoned, 100);
    const auto& kept = *generous.messages[0].turn();
    EXPECT_EQ(kept.input->content, "Why");
    EXPECT_EQ(kept.outputs[0].assistant()->content, "Because (see above");
    EXPECT_FALSE(kept.outputs[0].assistant()->reasoning.has_value());

    // Filling the budget exactly keeps the text but not the tool calls; later tool outputs go too.
    SmartDocument tools{
        "Doc",
        {turn("dEE", "a b", {answer("YQ", "c d", std::vector{call("A")}), Output(SmartDocument::Tool{"A", {}})})}};
    auto exact = applying(tools, 4);
    EXPECT_EQ(exact.messages[0].turn()->outputs.size(), 1u);
    EXPECT_FALSE(exact.messages[0].turn()->outputs[0].assistant()->toolCalls.has_value());
    auto roomy = applying(tools, 5);
    EXPECT_EQ(roomy.messages[0].turn()->outputs.size(), 2u);
    EXPECT_TRUE(roomy.messages[0].turn()->outputs[0].assistant()->toolCalls.has_value());

    // An input that uses up the budget keeps no outputs at all.
    EXPECT_TRUE(applying(tools, 2).messages[0].turn()->outputs.empty());

    // A wordless annotation is dropped for free; a wordless turn ends the budget.
    SmartDocument wordless{
        "Doc", {annotation("YTE", "…"), turn("dEE", "ok"), turn("dEI", "!!"), turn("dEM", "more"), context}};
    auto afterWordless = applying(wordless, 10);
    ASSERT_EQ(afterWordless.messages.size(), 2u);
    EXPECT_EQ(afterWordless.messages[0].turn()->input->content, "ok");
    EXPECT_TRUE(afterWordless.messages[1] == context);

    EXPECT_TRUE(applying(wordless, 0).messages.empty());
    EXPECT_EQ(applying(wordless, std::nullopt), wordless);
}

}  // namespace
}  // namespace quoril::ApplicationStore
