#pragma once

#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/LocalServers/LMStudioClient.hpp"
#include "HTTPClient/LocalServers/OllamaClient.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// Whether the operating system offers a built-in language model; Linux has none.
bool isSystemLanguageModelAvailable();

// This machine's offer of its models to the account's other devices: the system model, downloaded local
// models, the local servers' models, the cloud models the account holds keys for and the maker's models,
// kept to the chosen sharing identifiers when a set is given. None for a device-only user or when nothing
// is left.
std::optional<Models::ExposedMac> makeForThisMac(const Models::CurrentUser& user,
                                                 std::optional<std::vector<std::string>> allowedTools,
                                                 const std::optional<std::set<std::string>>& sharingIDs,
                                                 const FileSystem& fileSystem,
                                                 const HTTPClient::LMStudioClient& lmStudio,
                                                 const HTTPClient::OllamaClient& ollama, Date now);

}  // namespace quoril::ApplicationStore
