#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Models/Coding/JSONDocument.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quoril::Models {

struct AccountEncryptedMetadataTraits {
    static constexpr const char* errorDomain = "AccountEncryptedMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = true;
};

// The account's private settings, which leave the device only sealed: integration credentials, hidden
// integration suggestions, AI choices and the Macs that offer their models. One JSON document; every
// accessor reads its member afresh and every writer rewrites only its own member.
class AccountEncryptedMetadata : public JSONDocument<AccountEncryptedMetadataTraits> {
public:
    using JSONDocument::JSONDocument;

    static AccountEncryptedMetadata empty();

    // Hidden integration suggestions, under "ignore_suggestion".
    void setIgnoreSuggestion(IntegrationType type);
    bool shouldIgnoreSuggestion(IntegrationType type) const;
    std::set<std::string> ignoredSuggestionRawValues() const;
    void setIgnoredSuggestionRawValues(const std::set<std::string>& rawValues);

    // Credentials, under "integrations"; elements that read as no credential are passed over.
    std::vector<IntegrationCredential> allCredentials() const;
    std::optional<IntegrationCredential> credential(IntegrationType type) const;
    void removeCredential(IntegrationType type);
    void setCredential(const IntegrationCredential& credential);
    void setCredentials(const std::vector<IntegrationCredential>& credentials);

    // AI settings, under "ai"; the writers keep the other members of "ai".
    bool isAdvancedAIModeEnabled() const;
    void setAdvancedAIModeEnabled(bool enabled);
    std::optional<std::string> customSystemPrompt() const;
    void setCustomSystemPrompt(std::optional<std::string> prompt);
    // The remembered providers, under "ai" / "last_provider", "last_search_provider" and
    // "smart_rename_provider": absent unless the member is an object that reads as a provider; writing absent
    // removes the member.
    std::optional<SmartDocument::Provider> lastSmartDocumentProvider() const;
    void setLastSmartDocumentProvider(const std::optional<SmartDocument::Provider>& provider);
    std::optional<SmartDocument::Provider> lastSearchProvider() const;
    void setLastSearchProvider(const std::optional<SmartDocument::Provider>& provider);
    std::optional<SmartDocument::Provider> smartRenameProvider() const;
    void setSmartRenameProvider(const std::optional<SmartDocument::Provider>& provider);

    // Macs that offer their models, under "exposed_macs"; writing replaces the whole member.
    std::map<Identifier, ExposedMac> exposedMacs() const;
    void setExposedMacs(const std::map<Identifier, ExposedMac>& macs);

    static AccountEncryptedMetadata fromJSON(const JSON& value) {
        return decodeDocument<AccountEncryptedMetadata>(value);
    }
    JSON toJSON() const { return json_; }

private:
    void writeCredentials(const std::vector<IntegrationCredential>& credentials);
    JSON aiObject() const;
    std::optional<SmartDocument::Provider> aiProvider(std::string_view name) const;
    void setAIProvider(std::string_view name, const std::optional<SmartDocument::Provider>& provider);
};

}  // namespace quoril::Models
