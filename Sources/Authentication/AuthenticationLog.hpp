#pragma once

#include "Platform/Log/Logger.hpp"

#include <exception>
#include <string>

namespace quoril::Authentication {

// Subsystem: the main bundle's identifier ("app.velmora.iosapp" without one); category "authentication".
const Logger& authenticationLog();

// An error as a log line shows it; a secure-store failure carries its status.
std::string errorText(const std::exception_ptr& error);

}  // namespace quoril::Authentication
