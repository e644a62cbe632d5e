#pragma once

#include "Platform/Log/Logger.hpp"

namespace quoril::Phoenix {

// The log of the Phoenix layer (socket and channels).
inline const Logger& phoenixLogger() {
    static const Logger logger("app.velmora.phoenix", "phoenix");
    return logger;
}

}  // namespace quoril::Phoenix
