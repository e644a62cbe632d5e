#pragma once

#include <exception>
#include <optional>
#include <string>

namespace quoril::ApplicationStore {

// An error as a screen keeps it: the error itself and the title and message to show.
struct UIStateError {
    // Its user-readable title and message; the generic error's when the error has neither.
    explicit UIStateError(std::exception_ptr error);

    std::exception_ptr innerError;
    std::optional<std::string> title;
    std::optional<std::string> message;

    // The inner error's description text ("domain code ...").
    std::string id() const;
    // The title, else the message, else the id.
    std::string description() const;

    // Equal when the inner errors have the same domain, code and user info.
    friend bool operator==(const UIStateError& left, const UIStateError& right);
};

}  // namespace quoril::ApplicationStore
