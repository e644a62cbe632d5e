#pragma once

#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Platform/Log/Logger.hpp"

namespace quoril::HTTPClient {

// The client's one log: subsystem the bundle's identifier ("app.velmora.httpclient" without one), category "http".
Logger httpClientLogger(const LocalEnvironment::LocalEnvironment& environment);

}  // namespace quoril::HTTPClient
