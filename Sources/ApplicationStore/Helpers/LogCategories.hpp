#pragma once

#include "Platform/Log/Logger.hpp"

#include <string>
#include <string_view>

// The logs of the store and the interface: under the running program's bundle identifier (read once; the
// fixed "app.velmora.iosapp" when it has none), one category per source file, screen or side effect.
namespace quoril::ApplicationStore::Logs {

const std::string& logSubsystem();
// A new log of the category on every call; callers keep theirs.
Logger makeLog(std::string_view category);

// The shared logs, each made once on first use.
const Logger& database();  // "database-side-effect"
const Logger& account();   // "account"
const Logger& download();  // "download-side-effect"
const Logger& phoenix();   // "phoenix-side-effect"
const Logger& picker();    // "picker"
const Logger& share();     // "brevant-side-effect"
const Logger& state();     // "state"
const Logger& url();       // "url"

}  // namespace quoril::ApplicationStore::Logs
