#pragma once

#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Platform/Log/Logger.hpp"

#include <exception>
#include <string>

namespace quoril::HTTPClient {

// The client's one log: subsystem the bundle's identifier ("app.velmora.httpclient" without one), category "http".
Logger httpClientLogger(const LocalEnvironment::LocalEnvironment& environment);
// An error's text for a log line; "unknown error" for none or a value that is not an exception.
std::string errorText(const std::exception_ptr& error);

}  // namespace quoril::HTTPClient
