#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Log/Logger.hpp"

#include <exception>
#include <string>

namespace quoril::Phoenix {

// The log of the Phoenix layer (socket and channels).
inline const Logger& phoenixLogger() {
    static const Logger logger("app.velmora.phoenix", "phoenix");
    return logger;
}

// An error's text for a log line.
inline std::string errorText(const std::exception_ptr& error) {
    return errorDescription(error);
}

}  // namespace quoril::Phoenix
