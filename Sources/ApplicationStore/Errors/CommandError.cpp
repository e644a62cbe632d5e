#include "ApplicationStore/Errors/CommandError.hpp"

namespace quoril::ApplicationStore {

CommandError::CommandError(std::exception_ptr underlyingError, std::optional<std::string> errorDescription)
    : underlyingError_(std::move(underlyingError)), errorDescription_(std::move(errorDescription)) {}

std::optional<std::string> CommandError::failureReason() const {
    return userReadableFailureReason(underlyingError_);
}

std::optional<std::string> CommandError::recoverySuggestion() const {
    return userReadableRecoverySuggestion(underlyingError_);
}

}  // namespace quoril::ApplicationStore
