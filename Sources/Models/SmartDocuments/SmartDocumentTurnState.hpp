#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quoril::Models {

// A failed attempt that will be tried again.
struct SmartDocument::TurnRetry {
    std::int64_t attempt = 0;
    std::int64_t maxAttempts = 0;
    Date nextAttemptAt;
    std::string message;

    // "next_attempt_at" in the coder's date form.
    JSON toJSON(SmartDocumentCoding::DateForm form = SmartDocumentCoding::DateForm::precise) const;
    static TurnRetry fromJSON(const JSON& value,
                              SmartDocumentCoding::DateForm form = SmartDocumentCoding::DateForm::precise);
    friend bool operator==(const TurnRetry&, const TurnRetry&) = default;
    std::size_t hash() const noexcept { return hashFields(attempt, maxAttempts, nextAttemptAt, message); }
};

// Where a turn stands. Which component moves a turn between states lies outside the model.
class SmartDocument::TurnState {
public:
    enum class Case { retrying, failed, pending, processing, awaitingApproval, completed, canceled };

    static TurnState retrying(TurnRetry retry) { return TurnState(std::move(retry)); }
    static TurnState failed(std::optional<std::string> errorMessage = std::nullopt) {
        return TurnState(Failed{std::move(errorMessage)});
    }
    static TurnState pending() { return TurnState(Case::pending); }
    static TurnState processing() { return TurnState(Case::processing); }
    static TurnState awaitingApproval() { return TurnState(Case::awaitingApproval); }
    static TurnState completed() { return TurnState(Case::completed); }
    static TurnState canceled() { return TurnState(Case::canceled); }

    Case stateCase() const noexcept;
    const TurnRetry* retry() const noexcept { return std::get_if<TurnRetry>(&value_); }
    // The message of a failed state, when it has one.
    const std::optional<std::string>* errorMessage() const noexcept;

    // Failed, completed or canceled.
    bool isTerminal() const noexcept;
    bool canCancel() const noexcept;
    bool canRetry() const noexcept;

    // {"type"} with "retry" for retrying (whose type is "processing") and "error_message" for a failed state
    // that has one. Reading gives completed for a type it does not know.
    JSON toJSON(SmartDocumentCoding::DateForm form = SmartDocumentCoding::DateForm::precise) const;
    static TurnState fromJSON(const JSON& value,
                              SmartDocumentCoding::DateForm form = SmartDocumentCoding::DateForm::precise);

    friend bool operator==(const TurnState&, const TurnState&) = default;
    std::size_t hash() const noexcept;

private:
    struct Failed {
        std::optional<std::string> errorMessage;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    explicit TurnState(TurnRetry retry) : value_(std::move(retry)) {}
    explicit TurnState(Failed failed) : value_(std::move(failed)) {}
    explicit TurnState(Case plain) : value_(plain) {}

    // A plain case is held as itself.
    std::variant<TurnRetry, Failed, Case> value_;
};

}  // namespace quoril::Models
