#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Authentication/Authentication.hpp"
#include "Models/Accounts/AccountColor.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quoril::ApplicationStore {

struct UpdateAccountWorkflowErrorTraits {
    enum class Case { invalidName, unauthenticated };
    static constexpr std::string_view domain = "UpdateAccountWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
    // The localized texts' keys.
    static std::string_view descriptionKey(Case errorCase) noexcept;
    static std::string_view recoverySuggestionKey(Case errorCase) noexcept;
};
using UpdateAccountWorkflowError = WorkflowError<UpdateAccountWorkflowErrorTraits>;

// Changes the signed-in account: one edit applied to a copy; when the copy differs, update_account is queued
// (the encrypted metadata sealed for the account's own sealing key) and the copy becomes the signed-in
// account. Updates of one process run one at a time, and the final store is a transform of the account held
// then: when the account changed since it was read (another update, the server's), the edit is applied again
// to that account, which is sealed and queued anew, so neither change is lost.
struct UpdateAccountWorkflow {
    using Edit = std::function<void(Models::CurrentAccount&)>;

    static Task<void> updateEncryptedMetadata(Authentication::Authentication authentication,
                                              std::shared_ptr<SQLite::DatabaseProtocol> database, Edit edit);
    static Task<void> setPinnedSpaces(Authentication::Authentication authentication,
                                      std::shared_ptr<SQLite::DatabaseProtocol> database,
                                      std::vector<std::pair<Identifier, bool>> spaces);
    static Task<void> movePinnedSpace(Authentication::Authentication authentication,
                                      std::shared_ptr<SQLite::DatabaseProtocol> database, Identifier spaceID,
                                      bool isPinned);
    // The five token providers' keys; text that trims to nothing removes the credential.
    static Task<void> setToken(Authentication::Authentication authentication,
                               std::shared_ptr<SQLite::DatabaseProtocol> database, Models::IntegrationType::Token provider,
                               std::optional<std::string> token);
    static Task<void> setOpenAIToken(Authentication::Authentication authentication,
                                     std::shared_ptr<SQLite::DatabaseProtocol> database, std::optional<std::string> token);
    static Task<void> setClaudeToken(Authentication::Authentication authentication,
                                     std::shared_ptr<SQLite::DatabaseProtocol> database, std::optional<std::string> token);
    static Task<void> setPerplexityToken(Authentication::Authentication authentication,
                                         std::shared_ptr<SQLite::DatabaseProtocol> database,
                                         std::optional<std::string> token);
    static Task<void> setGeminiToken(Authentication::Authentication authentication,
                                     std::shared_ptr<SQLite::DatabaseProtocol> database, std::optional<std::string> token);
    static Task<void> setMistralToken(Authentication::Authentication authentication,
                                      std::shared_ptr<SQLite::DatabaseProtocol> database,
                                      std::optional<std::string> token);
    static Task<void> setAdvancedAIModeEnabled(Authentication::Authentication authentication,
                                               std::shared_ptr<SQLite::DatabaseProtocol> database, bool enabled);
    static Task<void> setCustomSystemPrompt(Authentication::Authentication authentication,
                                            std::shared_ptr<SQLite::DatabaseProtocol> database,
                                            std::optional<std::string> prompt);
    static Task<void> setColor(Authentication::Authentication authentication,
                               std::shared_ptr<SQLite::DatabaseProtocol> database,
                               std::optional<Models::AccountColor> color, std::optional<std::string> emoji);
    static Task<void> removeCredential(Authentication::Authentication authentication,
                                       std::shared_ptr<SQLite::DatabaseProtocol> database,
                                       Models::IntegrationType type);
    static Task<void> setIgnoreSuggestion(Authentication::Authentication authentication,
                                          std::shared_ptr<SQLite::DatabaseProtocol> database,
                                          Models::IntegrationType type);
    static Task<void> setName(Authentication::Authentication authentication,
                              std::shared_ptr<SQLite::DatabaseProtocol> database, std::string name);
    // Refuses a name that trims to nothing before anything else; stores the name as given.
    static Task<void> updateName(std::string name, Authentication::Authentication authentication,
                                 std::shared_ptr<SQLite::DatabaseProtocol> database);
    static Task<void> updateDevice(Authentication::Authentication authentication,
                                   std::shared_ptr<SQLite::DatabaseProtocol> database, Models::CurrentDevice device);

    // The frame, run synchronously on the caller's thread.
    static void apply(const Authentication::Authentication& authentication, SQLite::DatabaseProtocol& database,
                      const Edit& edit);

    // The edits, usable on their own.
    static void pin(Models::CurrentAccount& account, const Identifier& spaceID, bool isPinned);
    static void refreshDevice(Models::CurrentAccount& account, const Models::CurrentDevice& device);
};

}  // namespace quoril::ApplicationStore
