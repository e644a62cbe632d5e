#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A conversation as one plain text, which span of it belongs to which message, the "first" accessors, and a
// copy cut to a number of words. Pure functions of the document.
namespace quoril::ApplicationStore {

// The span of the flattened text (in UTF-16 code units) that belongs to a message: a turn's inputID for its
// input, the turn's id for its answer, an annotation's id.
struct MessageRange {
    Identifier id;
    std::int64_t location = 0;
    std::int64_t length = 0;

    friend bool operator==(const MessageRange&, const MessageRange&) = default;
    std::size_t hash() const noexcept;
};

using ToolCallDescriber = std::function<std::optional<std::string>(const Models::SmartDocument::ToolCall&)>;

struct TextAndRanges {
    std::string text;
    std::vector<MessageRange> ranges;
};

// Inputs, each turn's last answer (with "_" + description + "_" lines for described tool calls) and
// annotations, separated by one blank line; context messages add nothing.
TextAndRanges textAndRanges(const Models::SmartDocument& document, const ToolCallDescriber& describeToolCall);
std::string text(const Models::SmartDocument& document, const ToolCallDescriber& describeToolCall);

std::optional<std::string> firstAssistantContent(const Models::SmartDocument& document);
std::optional<std::string> firstContent(const Models::SmartDocument& document);
std::optional<Models::SmartDocument::UserAnnotation> firstAnnotation(const Models::SmartDocument& document);
std::optional<std::string> firstAnnotationContent(const Models::SmartDocument& document);
// The first message whose id the other document lacks, else the last message; none without the other
// document or without messages.
std::optional<Models::SmartDocument::Message> firstMessage(const Models::SmartDocument& document,
                                                           const std::optional<Models::SmartDocument>& missingFrom);

// A copy spending at most `maxWordCount` words (localized word segmentation) on inputs, answers and
// annotations in order; reasoning is always removed, context messages are always kept. None: unchanged.
Models::SmartDocument applying(const Models::SmartDocument& document, std::optional<std::int64_t> maxWordCount);

// The number of UTF-16 code units of a UTF-8 text.
std::int64_t utf16Length(std::string_view text);

}  // namespace quoril::ApplicationStore
