#include "Models/SmartDocuments/SmartDocumentTurnState.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

using SmartDocumentCoding::DateForm;

JSON SmartDocument::TurnRetry::toJSON(DateForm form) const {
    WireWriter writer;
    writer.put("attempt", JSON(attempt)).put("max_attempts", JSON(maxAttempts));
    writer.put("next_attempt_at", SmartDocumentCoding::dateJSON(nextAttemptAt, form)).put("message", JSON(message));
    return std::move(writer).json();
}

SmartDocument::TurnRetry SmartDocument::TurnRetry::fromJSON(const JSON& value, DateForm form) {
    JSONReader reader(value);
    auto attempt = reader.decode<std::int64_t>("attempt");
    auto maxAttempts = reader.decode<std::int64_t>("max_attempts");
    Date nextAttemptAt = SmartDocumentCoding::readDate(reader, "next_attempt_at", form);
    return {attempt, maxAttempts, nextAttemptAt, reader.decode<std::string>("message")};
}

SmartDocument::TurnState::Case SmartDocument::TurnState::stateCase() const noexcept {
    if (retry()) return Case::retrying;
    if (std::holds_alternative<Failed>(value_)) return Case::failed;
    return std::get<Case>(value_);
}

const std::optional<std::string>* SmartDocument::TurnState::errorMessage() const noexcept {
    const auto* failed = std::get_if<Failed>(&value_);
    return failed ? &failed->errorMessage : nullptr;
}

bool SmartDocument::TurnState::isTerminal() const noexcept {
    const Case state = stateCase();
    return state == Case::failed || state == Case::completed || state == Case::canceled;
}

bool SmartDocument::TurnState::canCancel() const noexcept {
    const Case state = stateCase();
    return state == Case::retrying || state == Case::processing || state == Case::awaitingApproval;
}

bool SmartDocument::TurnState::canRetry() const noexcept {
    const Case state = stateCase();
    return state == Case::failed || state == Case::canceled;
}

JSON SmartDocument::TurnState::toJSON(DateForm form) const {
    WireWriter writer;
    switch (stateCase()) {
        case Case::retrying: writer.put("type", JSON("processing")).put("retry", retry()->toJSON(form)); break;
        case Case::failed: writer.put("type", JSON("failed")).putIfPresent("error_message", *errorMessage()); break;
        case Case::pending: writer.put("type", JSON("pending")); break;
        case Case::processing: writer.put("type", JSON("processing")); break;
        case Case::awaitingApproval: writer.put("type", JSON("awaiting_approval")); break;
        case Case::completed: writer.put("type", JSON("completed")); break;
        case Case::canceled: writer.put("type", JSON("canceled")); break;
    }
    return std::move(writer).json();
}

SmartDocument::TurnState SmartDocument::TurnState::fromJSON(const JSON& value, DateForm form) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    if (type == "pending") return pending();
    if (type == "awaiting_approval") return awaitingApproval();
    if (type == "canceled") return canceled();
    if (type == "processing") {
        if (auto retry = reader.decodeIfPresent<JSON>("retry")) return retrying(TurnRetry::fromJSON(*retry, form));
        return processing();
    }
    if (type == "failed") return failed(reader.decodeIfPresent<std::string>("error_message"));
    // "completed", and any state a newer program writes.
    return completed();
}

std::size_t SmartDocument::TurnState::hash() const noexcept {
    std::size_t seed = static_cast<std::size_t>(stateCase());
    if (const TurnRetry* pendingRetry = retry()) hashCombine(seed, pendingRetry->hash());
    if (const auto* message = errorMessage()) hashCombine(seed, hashOf(*message));
    return seed;
}

}  // namespace quoril::Models
