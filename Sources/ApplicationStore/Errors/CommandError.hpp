#pragma once

#include "ApplicationStore/Errors/UserReadable.hpp"

#include <exception>
#include <optional>
#include <string>

namespace quoril::ApplicationStore {

// What a command throws when an operation fails: the caught error with a localized description of the
// operation; the failure reason and recovery suggestion are the caught error's.
class CommandError : public std::exception, public LocalizedError {
public:
    CommandError(std::exception_ptr underlyingError, std::optional<std::string> errorDescription);

    const std::exception_ptr& underlyingError() const noexcept { return underlyingError_; }
    std::optional<std::string> errorDescription() const override { return errorDescription_; }
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;

    // The type's name only: the texts may hold user data.
    const char* what() const noexcept override { return "CommandError"; }

private:
    std::exception_ptr underlyingError_;
    std::optional<std::string> errorDescription_;
};

}  // namespace quoril::ApplicationStore
