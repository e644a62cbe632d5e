#include "ApplicationStore/Helpers/SmartDocumentText.hpp"

#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"
#include "Platform/Foundation/ICUSupport.hpp"
#include "Platform/Foundation/Locale.hpp"

#include <unicode/brkiter.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace quoril::ApplicationStore {

namespace {

using Models::SmartDocument;

const SmartDocument::AssistantOutput* lastAssistantOutput(const SmartDocument::Turn& turn) {
    for (auto output = turn.outputs.rbegin(); output != turn.outputs.rend(); ++output) {
        if (const auto* assistant = output->assistant()) return assistant;
    }
    return nullptr;
}

const SmartDocument::AssistantOutput* firstAssistantOutput(const SmartDocument::Turn& turn) {
    for (const auto& output : turn.outputs) {
        if (const auto* assistant = output.assistant()) return assistant;
    }
    return nullptr;
}

// The text up to the end of its `budget`-th word (localized word segmentation) and the number of words
// counted (at most the budget).
std::pair<std::string, std::int64_t> cutToWords(std::string_view text, std::int64_t budget) {
    if (budget <= 0 || text.empty()) return {std::string(), 0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icuSupport::locale(Locale::current()), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        return {std::string(), 0};
    }
    iterator->setText(utext, status);
    std::int64_t counted = 0;
    std::size_t end = 0;
    for (std::int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE && counted < budget;
         boundary = iterator->next()) {
        if (iterator->getRuleStatus() == UBRK_WORD_NONE) continue;
        ++counted;
        end = static_cast<std::size_t>(boundary);
    }
    utext_close(utext);
    return {std::string(text.substr(0, end)), counted};
}

std::string cut(std::string_view text, std::int64_t& remaining) {
    auto [result, counted] = cutToWords(text, remaining);
    remaining -= counted;
    return result;
}

std::optional<SmartDocument::Turn> cutTurn(const SmartDocument::Turn& turn, std::int64_t& remaining) {
    if (remaining < 1) return std::nullopt;
    auto result = turn;
    if (turn.input) {
        auto content = cut(turn.input->content, remaining);
        if (content.empty()) return std::nullopt;
        result.input->content = std::move(content);
        if (remaining < 1) {
            result.outputs.clear();
            return result;
        }
    }
    std::vector<SmartDocument::AssistantOutputOrTool> outputs;
    for (const auto& output : turn.outputs) {
        if (remaining <= 0) break;
        const auto* assistant = output.assistant();
        if (!assistant) {
            outputs.push_back(output);
            continue;
        }
        auto content = cut(assistant->content, remaining);
        if (content.empty()) continue;
        outputs.emplace_back(SmartDocument::AssistantOutput{
            assistant->id, std::move(content), remaining >= 1 ? assistant->toolCalls : std::nullopt, std::nullopt});
    }
    result.outputs = std::move(outputs);
    if (!turn.input && result.outputs.empty()) return std::nullopt;
    return result;
}

}  // namespace

std::size_t MessageRange::hash() const noexcept {
    return Models::hashFields(id, location, length);
}

std::int64_t utf16Length(std::string_view text) {
    std::int64_t length = 0;
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < size;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, size, scalar);
        length += scalar > 0xFFFF ? 2 : 1;
    }
    return length;
}

TextAndRanges textAndRanges(const SmartDocument& document, const ToolCallDescriber& describeToolCall) {
    TextAndRanges result;
    std::int64_t length = 0;
    auto append = [&](std::string_view block, const Identifier& id) {
        if (block.empty()) return;
        if (!result.text.empty()) {
            result.text += "\n\n";
            length += 2;
        }
        auto start = length;
        result.text += block;
        length += utf16Length(block);
        result.ranges.push_back(MessageRange{id, start, length - start});
    };
    for (const auto& message : document.messages) {
        if (const auto* turn = message.turn()) {
            if (turn->input) append(turn->input->content, turn->inputID());
            const auto* answer = lastAssistantOutput(*turn);
            if (!answer) continue;
            std::string block;
            if (!answer->content.empty()) block = answer->content + "\n";
            if (answer->toolCalls) {
                for (const auto& call : *answer->toolCalls) {
                    if (auto description = describeToolCall ? describeToolCall(call) : std::nullopt) {
                        block += "_" + *description + "_\n";
                    }
                }
            }
            append(trimmingWhitespacesAndNewlines(block), turn->id);
        } else if (const auto* annotation = message.annotation()) {
            append(annotation->content, annotation->id);
        }
    }
    return result;
}

std::string text(const SmartDocument& document, const ToolCallDescriber& describeToolCall) {
    return textAndRanges(document, describeToolCall).text;
}

std::optional<std::string> firstAssistantContent(const SmartDocument& document) {
    for (const auto& message : document.messages) {
        if (const auto* turn = message.turn()) {
            if (const auto* output = firstAssistantOutput(*turn)) return output->content;
        }
    }
    return std::nullopt;
}

std::optional<std::string> firstContent(const SmartDocument& document) {
    auto first = std::find_if(document.messages.begin(), document.messages.end(),
                              [](const SmartDocument::Message& message) { return message.isTurn(); });
    if (first == document.messages.end()) return std::nullopt;
    const auto& turn = *first->turn();
    if (const auto* output = firstAssistantOutput(turn)) return output->content;
    if (turn.input) return turn.input->content;
    return std::nullopt;
}

std::optional<SmartDocument::UserAnnotation> firstAnnotation(const SmartDocument& document) {
    if (document.messages.empty()) return std::nullopt;
    if (const auto* annotation = document.messages.front().annotation()) return *annotation;
    return std::nullopt;
}

std::optional<std::string> firstAnnotationContent(const SmartDocument& document) {
    auto annotation = firstAnnotation(document);
    if (!annotation) return std::nullopt;
    return annotation->content;
}

std::optional<SmartDocument::Message> firstMessage(const SmartDocument& document,
                                                   const std::optional<SmartDocument>& missingFrom) {
    if (!missingFrom || document.messages.empty()) return std::nullopt;
    std::unordered_set<Identifier> present;
    for (const auto& message : missingFrom->messages) present.insert(message.id());
    for (const auto& message : document.messages) {
        if (!present.contains(message.id())) return message;
    }
    return document.messages.back();
}

SmartDocument applying(const SmartDocument& document, std::optional<std::int64_t> maxWordCount) {
    if (!maxWordCount) return document;
    if (*maxWordCount <= 0) return SmartDocument{document.name, {}};
    std::int64_t remaining = *maxWordCount;
    bool exhausted = false;
    std::vector<SmartDocument::Message> messages;
    for (const auto& message : document.messages) {
        if (!message.isTurn() && !message.isUserAnnotation()) {  // context messages are free
            messages.push_back(message);
            continue;
        }
        if (exhausted) continue;
        if (const auto* annotation = message.annotation()) {
            auto content = cut(annotation->content, remaining);
            if (!content.empty()) {
                auto kept = *annotation;
                kept.content = std::move(content);
                messages.emplace_back(std::move(kept));
            }
            exhausted = remaining < 1;
            continue;
        }
        auto turn = cutTurn(*message.turn(), remaining);
        if (!turn) {
            exhausted = true;
            continue;
        }
        messages.emplace_back(std::move(*turn));
        exhausted = remaining < 1;
    }
    return SmartDocument{document.name, std::move(messages)};
}

}  // namespace quoril::ApplicationStore
