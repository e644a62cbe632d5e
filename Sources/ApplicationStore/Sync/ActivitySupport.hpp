#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Log/Logger.hpp"

#include <exception>
#include <string>

// What the application of activities shares: its log and the byte forms of sealed JSON.
namespace quoril::ApplicationStore::ActivitySupport {

// The "activities-client" log.
const Logger& log();
// Compact JSON text as bytes, to seal.
Data jsonBytes(const JSON& json);
// Opened bytes read as JSON; throws what the JSON reader throws.
JSON jsonFromBytes(const Data& bytes);

}  // namespace quoril::ApplicationStore::ActivitySupport
