#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril::Models {

// One item of an OpenAI Responses reasoning summary, as the provider gave it.
struct SmartDocument::ResponsesAPIReasoningSummaryItem {
    std::optional<std::string> type;
    std::optional<std::string> text;

    JSON toJSON() const;
    static ResponsesAPIReasoningSummaryItem fromJSON(const JSON& value);
    friend bool operator==(const ResponsesAPIReasoningSummaryItem&, const ResponsesAPIReasoningSummaryItem&) = default;
    std::size_t hash() const noexcept { return hashFields(type, text); }
};

// A Claude thinking block: "thinking" carries its text, "redacted_thinking" opaque data.
struct SmartDocument::ClaudeThinkingBlock {
    enum class Kind { thinking, redactedThinking };

    Kind type = Kind::thinking;
    std::optional<std::string> thinking;
    std::optional<std::string> signature;
    std::optional<std::string> data;

    JSON toJSON() const;
    static ClaudeThinkingBlock fromJSON(const JSON& value);
    friend bool operator==(const ClaudeThinkingBlock&, const ClaudeThinkingBlock&) = default;
    std::size_t hash() const noexcept { return hashFields(static_cast<int>(type), thinking, signature, data); }
};

struct SmartDocument::MistralThinkingBlock {
    std::string text;

    JSON toJSON() const;
    static MistralThinkingBlock fromJSON(const JSON& value);
    friend bool operator==(const MistralThinkingBlock&, const MistralThinkingBlock&) = default;
    std::size_t hash() const noexcept { return hashFields(text); }
};

// Which tool a call names, with its arguments.
struct SmartDocument::ToolFunction {
    std::string name;
    JSON::Dictionary input;

    JSON toJSON() const;
    static ToolFunction fromJSON(const JSON& value);
    friend bool operator==(const ToolFunction&, const ToolFunction&) = default;
    std::size_t hash() const noexcept;
};

// A tool call that the model asked for. Its id is the model's own text; a tool result names it.
struct SmartDocument::ToolCall {
    // Reasoning state tied to the call; Gemini's thought signature is the only kind.
    struct Reasoning {
        std::string geminiThoughtSignature;

        JSON toJSON() const;
        static Reasoning fromJSON(const JSON& value);
        friend bool operator==(const Reasoning&, const Reasoning&) = default;
        std::size_t hash() const noexcept { return hashFields(geminiThoughtSignature); }
    };

    std::string id;
    ToolFunction function;
    std::optional<Reasoning> reasoning;

    ToolCall(std::string id, ToolFunction function, std::optional<Reasoning> reasoning = std::nullopt)
        : id(std::move(id)), function(std::move(function)), reasoning(std::move(reasoning)) {}

    const std::string* geminiThoughtSignature() const noexcept {
        return reasoning ? &reasoning->geminiThoughtSignature : nullptr;
    }
    // A signature read from the older "thought_signature" key; never written.
    const std::optional<std::string>& legacyThoughtSignature() const noexcept { return legacyThoughtSignature_; }
    // The call as a turn keeps it once read: a legacy signature becomes the reasoning when the turn's provider
    // keeps Gemini signatures and is dropped otherwise; reasoning that is already there stays.
    ToolCall migratingLegacySignature(bool keepsGeminiSignatures) const;

    // Writes "id", "function" and "reasoning" when present.
    JSON toJSON() const;
    static ToolCall fromJSON(const JSON& value);
    friend bool operator==(const ToolCall&, const ToolCall&) = default;
    std::size_t hash() const noexcept { return hashFields(id, function, reasoning, legacyThoughtSignature_); }

private:
    std::optional<std::string> legacyThoughtSignature_;
};

// The result of one tool call; its id is the call's.
struct SmartDocument::Tool {
    std::string id;
    JSON::Dictionary content;

    JSON toJSON() const;
    static Tool fromJSON(const JSON& value);
    friend bool operator==(const Tool&, const Tool&) = default;
    std::size_t hash() const noexcept;
};

// One answer of the model, with the tool calls it asked for and its provider's opaque reasoning state.
struct SmartDocument::AssistantOutput {
    struct ResponsesAPIEncryptedContent {
        std::optional<std::string> reasoningID;
        std::string encryptedContent;
        std::optional<std::vector<ResponsesAPIReasoningSummaryItem>> summary;
        friend bool operator==(const ResponsesAPIEncryptedContent&, const ResponsesAPIEncryptedContent&) = default;
    };
    struct ClaudeThinkingBlocks {
        std::vector<ClaudeThinkingBlock> blocks;
        friend bool operator==(const ClaudeThinkingBlocks&, const ClaudeThinkingBlocks&) = default;
    };
    struct GeminiThoughtSignature {
        std::string signature;
        friend bool operator==(const GeminiThoughtSignature&, const GeminiThoughtSignature&) = default;
    };
    struct MistralThinkingBlocks {
        std::vector<MistralThinkingBlock> blocks;
        friend bool operator==(const MistralThinkingBlocks&, const MistralThinkingBlocks&) = default;
    };

    // One form per provider family; the kind follows the alternatives' order.
    struct Reasoning {
        enum class Kind {
            responsesAPIEncryptedContent,
            claudeThinkingBlocks,
            geminiThoughtSignature,
            mistralThinkingBlocks
        };

        std::variant<ResponsesAPIEncryptedContent, ClaudeThinkingBlocks, GeminiThoughtSignature, MistralThinkingBlocks>
            value;

        Kind kind() const noexcept { return static_cast<Kind>(value.index()); }
        JSON toJSON() const;
        static Reasoning fromJSON(const JSON& value);
        friend bool operator==(const Reasoning&, const Reasoning&) = default;
        std::size_t hash() const noexcept;
    };

    Identifier id;
    std::string content;
    // Absent and empty are kept apart.
    std::optional<std::vector<ToolCall>> toolCalls;
    std::optional<Reasoning> reasoning;

    const ResponsesAPIEncryptedContent* responsesAPIEncryptedReasoning() const noexcept;
    const std::vector<ClaudeThinkingBlock>* claudeThinkingBlocks() const noexcept;
    const std::string* geminiThoughtSignature() const noexcept;

    JSON toJSON() const;
    static AssistantOutput fromJSON(const JSON& value);
    friend bool operator==(const AssistantOutput&, const AssistantOutput&) = default;
    std::size_t hash() const noexcept { return hashFields(id, content, toolCalls, reasoning); }
};

}  // namespace quoril::Models
