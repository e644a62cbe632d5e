#pragma once

#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace quoril::ApplicationStore {

// An error that describes itself to the user; its texts win over any user info.
class LocalizedError {
public:
    virtual ~LocalizedError() = default;
    virtual std::optional<std::string> errorDescription() const { return std::nullopt; }
    virtual std::optional<std::string> failureReason() const { return std::nullopt; }
    virtual std::optional<std::string> recoverySuggestion() const { return std::nullopt; }
};

// An error that carries a priority for the toast made from it (larger is more important).
class PriorityError {
public:
    virtual ~PriorityError() = default;
    virtual std::int64_t priority() const = 0;
};

// The user-info key that names the priority of an error.
inline constexpr const char* priorityUserInfoKey = "velmoraErrorPriorityUserInfoKey";

// Any error in its domain form: domain, code and texts. A localized error's texts become its user info; an
// error of another kind has no texts.
struct ErrorForm {
    std::string domain;
    std::int64_t code = 0;
    Error::UserInfo userInfo;

    // The platform's wording when the user info has no description.
    std::string localizedDescription() const;
    std::optional<std::string> localizedFailureReason() const;
    std::optional<std::string> localizedRecoverySuggestion() const;

    friend bool operator==(const ErrorForm&, const ErrorForm&) = default;
};
ErrorForm errorForm(const std::exception& error);

// The texts shown for any error: a localized error's own texts, an SQLite error's fixed title and its result
// code's text, or the texts stored in the error's user info.
std::optional<std::string> userReadableTitle(const std::exception& error);
std::optional<std::string> userReadableFailureReason(const std::exception& error);
std::optional<std::string> userReadableRecoverySuggestion(const std::exception& error);
// The failure reason, else the recovery suggestion.
std::optional<std::string> userReadableMessage(const std::exception& error);

// The priority of a priority error; 0 for every other error. A priority is a number: user-info texts never
// count, "3" included.
std::int64_t priority(const std::exception& error);

// The same for a caught error; a value that is no std::exception counts as an error without texts.
std::optional<std::string> userReadableTitle(const std::exception_ptr& error);
std::optional<std::string> userReadableFailureReason(const std::exception_ptr& error);
std::optional<std::string> userReadableRecoverySuggestion(const std::exception_ptr& error);
std::optional<std::string> userReadableMessage(const std::exception_ptr& error);
std::int64_t priority(const std::exception_ptr& error);
ErrorForm errorForm(const std::exception_ptr& error);

}  // namespace quoril::ApplicationStore
