#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"

#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

#include <algorithm>
#include <mutex>

namespace quoril::ApplicationStore {

using Models::CurrentAccount;

std::string_view UpdateAccountWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    return errorCase == Case::invalidName ? "invalidName" : "unauthenticated";
}

std::string_view UpdateAccountWorkflowErrorTraits::descriptionKey(Case errorCase) noexcept {
    return errorCase == Case::invalidName ? "update_account_invalid_name_error_description"
                                          : "update_account_unauthenticated_error_description";
}

std::string_view UpdateAccountWorkflowErrorTraits::recoverySuggestionKey(Case errorCase) noexcept {
    return errorCase == Case::invalidName ? "update_account_invalid_name_error_recovery_suggestion"
                                          : "update_account_unauthenticated_error_recovery_suggestion";
}

namespace {

// Account updates of this process, one at a time.
std::mutex& accountUpdates() {
    static std::mutex mutex;
    return mutex;
}

std::string trimmed(std::string_view text) {
    const auto* blank = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blank);
    return std::string(text.substr(first, last - first + 1));
}

void queue(const CurrentAccount& account, SQLite::DatabaseProtocol& database) {
    const auto text = account.encryptedMetadata.toJSON().encode();
    auto sealed = Encryption::PublicBox::seal(Data(text.begin(), text.end()), account.sealingKeyPair.publicKey);
    Models::OutgoingAccountActivity activity(
        Workflow::newIdentifier(), account.id,
        Models::OutgoingAccountActivity::Type{Models::OutgoingAccountActivity::UpdateAccount{
            account.id, account.name, account.metadata.toJSON(), std::move(sealed), account.generation}},
        0, false, Workflow::nextCreationTime());
    Database::OutgoingActivityTable::insertAndCompact(Models::OutgoingActivity(std::move(activity)), database);
}

Task<void> applying(Authentication::Authentication authentication, std::shared_ptr<SQLite::DatabaseProtocol> database,
                    UpdateAccountWorkflow::Edit edit) {
    UpdateAccountWorkflow::apply(authentication, *database, edit);
    co_return;
}

}  // namespace

void UpdateAccountWorkflow::apply(const Authentication::Authentication& authentication,
                                  SQLite::DatabaseProtocol& database, const Edit& edit) {
    std::lock_guard lock(accountUpdates());
    const auto user = authentication.currentUser();
    if (!user || !user->account()) {
        throw UpdateAccountWorkflowError(UpdateAccountWorkflowError::Case::unauthenticated);
    }
    const auto read = *user->account();
    auto copy = read;
    edit(copy);
    if (copy == read) return;
    queue(copy, database);

    // Store as a transform of the account held now, so that a change made since the read survives.
    std::optional<CurrentAccount> reapplied;
    std::exception_ptr reapplyFailure;
    authentication.updateCurrentAccount([&](std::optional<CurrentAccount> current) -> std::optional<CurrentAccount> {
        if (!current) return current;  // signed out meanwhile: nothing to store into
        if (*current == read) return copy;
        try {
            auto again = *current;
            edit(again);
            reapplied = again;
            return again;
        } catch (...) {
            reapplyFailure = std::current_exception();
            return current;
        }
    });
    if (reapplyFailure) std::rethrow_exception(reapplyFailure);
    // The queued update carries the account as stored; it replaces the one queued from the stale read.
    if (reapplied) queue(*reapplied, database);
}

Task<void> UpdateAccountWorkflow::updateEncryptedMetadata(Authentication::Authentication authentication,
                                                          std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                          Edit edit) {
    return applying(std::move(authentication), std::move(database), std::move(edit));
}

void UpdateAccountWorkflow::pin(CurrentAccount& account, const Identifier& spaceID, bool isPinned) {
    auto pinned = account.metadata.pinnedSpaceIDs();
    std::erase(pinned, spaceID);
    if (isPinned) pinned.insert(pinned.begin(), spaceID);
    // Writing an unchanged list would still add the member to metadata that lacks it.
    if (pinned != account.metadata.pinnedSpaceIDs()) account.metadata.setPinnedSpaceIDs(pinned);
}

Task<void> UpdateAccountWorkflow::setPinnedSpaces(Authentication::Authentication authentication,
                                                  std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                  std::vector<std::pair<Identifier, bool>> spaces) {
    return applying(std::move(authentication), std::move(database), [spaces](CurrentAccount& account) {
        for (const auto& [id, isPinned] : spaces) pin(account, id, isPinned);
    });
}

Task<void> UpdateAccountWorkflow::movePinnedSpace(Authentication::Authentication authentication,
                                                  std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                  Identifier spaceID, bool isPinned) {
    return applying(std::move(authentication), std::move(database),
                    [spaceID, isPinned](CurrentAccount& account) { pin(account, spaceID, isPinned); });
}

Task<void> UpdateAccountWorkflow::setToken(Authentication::Authentication authentication,
                                           std::shared_ptr<SQLite::DatabaseProtocol> database,
                                           Models::IntegrationType::Token provider, std::optional<std::string> token) {
    const auto type = Models::IntegrationType::token(provider);
    auto text = token ? trimmed(*token) : std::string();
    return applying(std::move(authentication), std::move(database), [type, text](CurrentAccount& account) {
        if (text.empty()) {
            account.encryptedMetadata.removeCredential(type);
        } else {
            account.encryptedMetadata.setCredential(
                Models::IntegrationCredential(Models::IntegrationCredential::Data{.name = type, .accessToken = text}));
        }
    });
}

Task<void> UpdateAccountWorkflow::setOpenAIToken(Authentication::Authentication authentication,
                                                 std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                 std::optional<std::string> token) {
    return setToken(std::move(authentication), std::move(database), Models::IntegrationType::Token::openAI,
                    std::move(token));
}

Task<void> UpdateAccountWorkflow::setClaudeToken(Authentication::Authentication authentication,
                                                 std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                 std::optional<std::string> token) {
    return setToken(std::move(authentication), std::move(database), Models::IntegrationType::Token::claude,
                    std::move(token));
}

Task<void> UpdateAccountWorkflow::setPerplexityToken(Authentication::Authentication authentication,
                                                 std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                 std::optional<std::string> token) {
    return setToken(std::move(authentication), std::move(database), Models::IntegrationType::Token::perplexity,
                    std::move(token));
}

Task<void> UpdateAccountWorkflow::setGeminiToken(Authentication::Authentication authentication,
                                                 std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                 std::optional<std::string> token) {
    return setToken(std::move(authentication), std::move(database), Models::IntegrationType::Token::gemini,
                    std::move(token));
}

Task<void> UpdateAccountWorkflow::setMistralToken(Authentication::Authentication authentication,
                                                 std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                 std::optional<std::string> token) {
    return setToken(std::move(authentication), std::move(database), Models::IntegrationType::Token::mistral,
                    std::move(token));
}

Task<void> UpdateAccountWorkflow::setAdvancedAIModeEnabled(Authentication::Authentication authentication,
                                                           std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                           bool enabled) {
    return applying(std::move(authentication), std::move(database), [enabled](CurrentAccount& account) {
        if (account.encryptedMetadata.isAdvancedAIModeEnabled() != enabled)
            account.encryptedMetadata.setAdvancedAIModeEnabled(enabled);
    });
}

Task<void> UpdateAccountWorkflow::setCustomSystemPrompt(Authentication::Authentication authentication,
                                                        std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                        std::optional<std::string> prompt) {
    return applying(std::move(authentication), std::move(database), [prompt](CurrentAccount& account) {
        if (account.encryptedMetadata.customSystemPrompt() != prompt)
            account.encryptedMetadata.setCustomSystemPrompt(prompt);
    });
}

Task<void> UpdateAccountWorkflow::setColor(Authentication::Authentication authentication,
                                           std::shared_ptr<SQLite::DatabaseProtocol> database,
                                           std::optional<Models::AccountColor> color,
                                           std::optional<std::string> emoji) {
    return applying(std::move(authentication), std::move(database), [color, emoji](CurrentAccount& account) {
        if (color) account.metadata.setColor(color);
        if (emoji) account.metadata.setEmoji(emoji);
    });
}

Task<void> UpdateAccountWorkflow::removeCredential(Authentication::Authentication authentication,
                                                   std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                   Models::IntegrationType type) {
    return applying(std::move(authentication), std::move(database),
                    [type](CurrentAccount& account) { account.encryptedMetadata.removeCredential(type); });
}

Task<void> UpdateAccountWorkflow::setIgnoreSuggestion(Authentication::Authentication authentication,
                                                      std::shared_ptr<SQLite::DatabaseProtocol> database,
                                                      Models::IntegrationType type) {
    return applying(std::move(authentication), std::move(database),
                    [type](CurrentAccount& account) { account.encryptedMetadata.setIgnoreSuggestion(type); });
}

Task<void> UpdateAccountWorkflow::setName(Authentication::Authentication authentication,
                                          std::shared_ptr<SQLite::DatabaseProtocol> database, std::string name) {
    return applying(std::move(authentication), std::move(database),
                    [name](CurrentAccount& account) { account.name = name; });
}

Task<void> UpdateAccountWorkflow::updateName(std::string name, Authentication::Authentication authentication,
                                             std::shared_ptr<SQLite::DatabaseProtocol> database) {
    if (trimmed(name).empty()) throw UpdateAccountWorkflowError(UpdateAccountWorkflowError::Case::invalidName);
    co_await setName(std::move(authentication), std::move(database), std::move(name));
}

void UpdateAccountWorkflow::refreshDevice(CurrentAccount& account, const Models::CurrentDevice& device) {
    const auto built = device.device();
    const auto found = std::find_if(account.devices.begin(), account.devices.end(),
                                    [&](const Models::Device& stored) { return stored.id == built.id; });
    if (found != account.devices.end() && !(*found == built)) *found = built;

    auto macs = account.encryptedMetadata.exposedMacs();
    const auto entry = macs.find(device.id);
    if (entry == macs.end()) return;
    const std::string color(device.color.stringValue());
    auto& mac = entry->second;
    if (mac.deviceName == device.name && mac.deviceColor == color && mac.deviceIconName == device.iconName) return;
    mac.deviceName = device.name;
    mac.deviceColor = color;
    mac.deviceIconName = device.iconName;
    account.encryptedMetadata.setExposedMacs(macs);
}

Task<void> UpdateAccountWorkflow::updateDevice(Authentication::Authentication authentication,
                                               std::shared_ptr<SQLite::DatabaseProtocol> database,
                                               Models::CurrentDevice device) {
    return applying(std::move(authentication), std::move(database),
                    [device](CurrentAccount& account) { refreshDevice(account, device); });
}

}  // namespace quoril::ApplicationStore
