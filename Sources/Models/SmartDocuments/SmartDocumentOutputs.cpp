#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

using namespace SmartDocumentCoding;

namespace {

using Reasoning = SmartDocument::AssistantOutput::Reasoning;

constexpr EnumTable<Reasoning::Kind, 4> reasoningKinds{{{
    {Reasoning::Kind::responsesAPIEncryptedContent, "responses_api_encrypted_content"},
    {Reasoning::Kind::claudeThinkingBlocks, "claude_thinking_blocks"},
    {Reasoning::Kind::geminiThoughtSignature, "gemini_thought_signature"},
    {Reasoning::Kind::mistralThinkingBlocks, "mistral_thinking_blocks"},
}}};

constexpr EnumTable<SmartDocument::ClaudeThinkingBlock::Kind, 2> claudeBlockKinds{{{
    {SmartDocument::ClaudeThinkingBlock::Kind::thinking, "thinking"},
    {SmartDocument::ClaudeThinkingBlock::Kind::redactedThinking, "redacted_thinking"},
}}};

constexpr std::string_view geminiThoughtSignatureKind = "gemini_thought_signature";

}  // namespace

JSON SmartDocument::ResponsesAPIReasoningSummaryItem::toJSON() const {
    return std::move(WireWriter().putIfPresent("type", type).putIfPresent("text", text)).json();
}

SmartDocument::ResponsesAPIReasoningSummaryItem SmartDocument::ResponsesAPIReasoningSummaryItem::fromJSON(
    const JSON& value) {
    JSONReader reader(value);
    return {reader.decodeIfPresent<std::string>("type"), reader.decodeIfPresent<std::string>("text")};
}

JSON SmartDocument::ClaudeThinkingBlock::toJSON() const {
    WireWriter writer;
    writer.put("type", JSON(claudeBlockKinds.rawValue(type)));
    writer.putIfPresent("thinking", thinking).putIfPresent("signature", signature).putIfPresent("data", data);
    return std::move(writer).json();
}

SmartDocument::ClaudeThinkingBlock SmartDocument::ClaudeThinkingBlock::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    auto kind = claudeBlockKinds.value(type);
    if (!kind) failUnknownKind(reader, "ClaudeThinkingBlock.Kind", type);
    return {*kind, reader.decodeIfPresent<std::string>("thinking"), reader.decodeIfPresent<std::string>("signature"),
            reader.decodeIfPresent<std::string>("data")};
}

JSON SmartDocument::MistralThinkingBlock::toJSON() const {
    return std::move(WireWriter().put("text", JSON(text))).json();
}

SmartDocument::MistralThinkingBlock SmartDocument::MistralThinkingBlock::fromJSON(const JSON& value) {
    return {JSONReader(value).decode<std::string>("text")};
}

JSON SmartDocument::ToolFunction::toJSON() const {
    return std::move(WireWriter().put("name", JSON(name)).put("input", JSON::dictionary(input))).json();
}

SmartDocument::ToolFunction SmartDocument::ToolFunction::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string name = reader.decode<std::string>("name");
    return {std::move(name), decodeDictionary(reader, "input")};
}

std::size_t SmartDocument::ToolFunction::hash() const noexcept {
    std::size_t seed = hashOf(name);
    hashCombine(seed, hashDictionary(input));
    return seed;
}

JSON SmartDocument::ToolCall::Reasoning::toJSON() const {
    return std::move(WireWriter()
                         .put("type", JSON(geminiThoughtSignatureKind))
                         .put("thought_signature", JSON(geminiThoughtSignature)))
        .json();
}

SmartDocument::ToolCall::Reasoning SmartDocument::ToolCall::Reasoning::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    if (type != geminiThoughtSignatureKind) failUnknownKind(reader, "ToolCall.Reasoning.Kind", type);
    return {reader.decode<std::string>("thought_signature")};
}

SmartDocument::ToolCall SmartDocument::ToolCall::migratingLegacySignature(bool keepsGeminiSignatures) const {
    ToolCall migrated(id, function, reasoning);
    if (!migrated.reasoning && legacyThoughtSignature_ && keepsGeminiSignatures)
        migrated.reasoning = Reasoning{*legacyThoughtSignature_};
    return migrated;
}

JSON SmartDocument::ToolCall::toJSON() const {
    WireWriter writer;
    writer.put("id", JSON(id)).put("function", function.toJSON());
    if (reasoning) writer.put("reasoning", reasoning->toJSON());
    return std::move(writer).json();
}

SmartDocument::ToolCall SmartDocument::ToolCall::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string id = reader.decode<std::string>("id");
    ToolFunction function = reader.decode<ToolFunction>("function");
    ToolCall call(std::move(id), std::move(function), reader.decodeIfPresent<Reasoning>("reasoning"));
    call.legacyThoughtSignature_ = reader.decodeIfPresent<std::string>("thought_signature");
    return call;
}

JSON SmartDocument::Tool::toJSON() const {
    return std::move(
               WireWriter().put("type", JSON("tool")).put("id", JSON(id)).put("content", JSON::dictionary(content)))
        .json();
}

SmartDocument::Tool SmartDocument::Tool::fromJSON(const JSON& value) {
    JSONReader reader(value);
    expectType(reader, "tool");
    std::string id = reader.decode<std::string>("id");
    return {std::move(id), decodeDictionary(reader, "content")};
}

std::size_t SmartDocument::Tool::hash() const noexcept {
    std::size_t seed = hashOf(id);
    hashCombine(seed, hashDictionary(content));
    return seed;
}

JSON SmartDocument::AssistantOutput::Reasoning::toJSON() const {
    WireWriter writer;
    writer.put("type", JSON(reasoningKinds.rawValue(kind())));
    std::visit(
        [&](const auto& form) {
            using Form = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<Form, ResponsesAPIEncryptedContent>) {
                writer.putIfPresent("reasoning_id", form.reasoningID);
                writer.put("encrypted_content", JSON(form.encryptedContent));
                if (form.summary) writer.put("summary", arrayOf(*form.summary));
            } else if constexpr (std::is_same_v<Form, GeminiThoughtSignature>) {
                writer.put("thought_signature", JSON(form.signature));
            } else {
                writer.put("blocks", arrayOf(form.blocks));
            }
        },
        value);
    return std::move(writer).json();
}

SmartDocument::AssistantOutput::Reasoning SmartDocument::AssistantOutput::Reasoning::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    auto kind = reasoningKinds.value(type);
    if (!kind) failUnknownKind(reader, "AssistantOutput.Reasoning.Kind", type);
    switch (*kind) {
        case Kind::responsesAPIEncryptedContent: {
            auto reasoningID = reader.decodeIfPresent<std::string>("reasoning_id");
            std::string encryptedContent = reader.decode<std::string>("encrypted_content");
            auto summary = reader.decodeIfPresent<std::vector<ResponsesAPIReasoningSummaryItem>>("summary");
            return {
                ResponsesAPIEncryptedContent{std::move(reasoningID), std::move(encryptedContent), std::move(summary)}};
        }
        case Kind::claudeThinkingBlocks:
            return {ClaudeThinkingBlocks{reader.decode<std::vector<ClaudeThinkingBlock>>("blocks")}};
        case Kind::geminiThoughtSignature:
            return {GeminiThoughtSignature{reader.decode<std::string>("thought_signature")}};
        case Kind::mistralThinkingBlocks:
            return {MistralThinkingBlocks{reader.decode<std::vector<MistralThinkingBlock>>("blocks")}};
    }
    failUnknownKind(reader, "AssistantOutput.Reasoning.Kind", type);
}

std::size_t SmartDocument::AssistantOutput::Reasoning::hash() const noexcept {
    std::size_t seed = value.index();
    std::visit(
        [&](const auto& form) {
            using Form = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<Form, ResponsesAPIEncryptedContent>)
                hashCombine(seed, hashFields(form.reasoningID, form.encryptedContent, form.summary));
            else if constexpr (std::is_same_v<Form, GeminiThoughtSignature>)
                hashCombine(seed, hashOf(form.signature));
            else
                hashCombine(seed, hashOf(form.blocks));
        },
        value);
    return seed;
}

const SmartDocument::AssistantOutput::ResponsesAPIEncryptedContent*
SmartDocument::AssistantOutput::responsesAPIEncryptedReasoning() const noexcept {
    return reasoning ? std::get_if<ResponsesAPIEncryptedContent>(&reasoning->value) : nullptr;
}

const std::vector<SmartDocument::ClaudeThinkingBlock>* SmartDocument::AssistantOutput::claudeThinkingBlocks()
    const noexcept {
    if (!reasoning) return nullptr;
    const auto* form = std::get_if<ClaudeThinkingBlocks>(&reasoning->value);
    return form ? &form->blocks : nullptr;
}

const std::string* SmartDocument::AssistantOutput::geminiThoughtSignature() const noexcept {
    if (!reasoning) return nullptr;
    const auto* form = std::get_if<GeminiThoughtSignature>(&reasoning->value);
    return form ? &form->signature : nullptr;
}

JSON SmartDocument::AssistantOutput::toJSON() const {
    WireWriter writer;
    writer.put("type", JSON("assistant_output")).put("id", id).put("content", JSON(content));
    if (toolCalls) writer.put("tool_calls", arrayOf(*toolCalls));
    if (reasoning) writer.put("reasoning", reasoning->toJSON());
    return std::move(writer).json();
}

SmartDocument::AssistantOutput SmartDocument::AssistantOutput::fromJSON(const JSON& value) {
    JSONReader reader(value);
    // The misspelt label is the stored form's own error text; peers may compare it.
    expectType(reader, "assistant_output", "assistant_ouptut");
    Identifier id = reader.decode<Identifier>("id");
    std::string content = reader.decode<std::string>("content");
    auto toolCalls = reader.decodeIfPresent<std::vector<ToolCall>>("tool_calls");
    auto reasoning = reader.decodeIfPresent<Reasoning>("reasoning");
    return {std::move(id), std::move(content), std::move(toolCalls), std::move(reasoning)};
}

}  // namespace quoril::Models
