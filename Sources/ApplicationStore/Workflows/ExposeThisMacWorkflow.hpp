#pragma once

#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/LocalServers/LMStudioClient.hpp"
#include "HTTPClient/LocalServers/OllamaClient.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Date.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// Keeps this Mac's offer of its models current: its record in the account's encrypted metadata (records of
// Macs not seen for a day are pruned) and in the spaces that already list it; the records are withdrawn when
// the Mac offers nothing. Never throws: failures are logged.
struct ExposeThisMacWorkflow {
    // Where records older than this before the run are pruned from the account.
    static constexpr std::chrono::seconds pruningAge{86'400};

    // What the run reads besides the user: the sharing identifiers the user chose in the AI access settings
    // (absent: every available model), and the clock.
    struct Environment {
        FileSystem fileSystem;
        HTTPClient::LMStudioClient lmStudio;
        HTTPClient::OllamaClient ollama;
        std::function<std::optional<std::vector<std::string>>()> sharingModelIDs = [] {
            return std::optional<std::vector<std::string>>();
        };
        std::function<Date()> now;
    };

    static Task<void> runIfNeeded(Authentication::Authentication authentication,
                                  std::shared_ptr<Database::Database> database, Environment environment);
    static Task<void> run(Models::CurrentUser user, Authentication::Authentication authentication,
                          std::shared_ptr<Database::Database> database, Environment environment);
};

}  // namespace quoril::ApplicationStore
