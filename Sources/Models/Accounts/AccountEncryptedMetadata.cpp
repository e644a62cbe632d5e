#include "Models/Accounts/AccountEncryptedMetadata.hpp"

#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Accounts/ExposedMacs.hpp"

#include <algorithm>

namespace quoril::Models {

AccountEncryptedMetadata AccountEncryptedMetadata::empty() {
    return AccountEncryptedMetadata(emptyObject());
}

void AccountEncryptedMetadata::setIgnoreSuggestion(IntegrationType type) {
    std::set<std::string> rawValues;
    if (auto texts = stringArray(json_.find("ignore_suggestion"))) rawValues.insert(texts->begin(), texts->end());
    rawValues.emplace(type.rawValue());
    setIgnoredSuggestionRawValues(rawValues);
}

bool AccountEncryptedMetadata::shouldIgnoreSuggestion(IntegrationType type) const {
    const JSON::Array* elements = json_.arrayValue("ignore_suggestion");
    if (!elements) return false;
    return std::any_of(elements->begin(), elements->end(),
                       [&](const JSON& element) { return element == type.rawValue(); });
}

std::set<std::string> AccountEncryptedMetadata::ignoredSuggestionRawValues() const {
    auto texts = stringArray(json_.find("ignore_suggestion"));
    if (!texts) return {};
    return std::set<std::string>(texts->begin(), texts->end());
}

void AccountEncryptedMetadata::setIgnoredSuggestionRawValues(const std::set<std::string>& rawValues) {
    json_.set("ignore_suggestion", JSON::array(JSON::Array(rawValues.begin(), rawValues.end())));
}

std::vector<IntegrationCredential> AccountEncryptedMetadata::allCredentials() const {
    std::vector<IntegrationCredential> credentials;
    const JSON::Array* elements = json_.arrayValue("integrations");
    if (!elements) return credentials;
    for (const JSON& element : *elements) {
        if (!element.isObject()) continue;
        if (auto credential = IntegrationCredential::from(element)) credentials.push_back(std::move(*credential));
    }
    return credentials;
}

std::optional<IntegrationCredential> AccountEncryptedMetadata::credential(IntegrationType type) const {
    for (IntegrationCredential& credential : allCredentials())
        if (credential.type() == type) return std::move(credential);
    return std::nullopt;
}

void AccountEncryptedMetadata::removeCredential(IntegrationType type) {
    std::vector<IntegrationCredential> credentials = allCredentials();
    // Removing what is not there leaves the document as it is, so that it still equals the stored one.
    if (std::erase_if(credentials, [&](const IntegrationCredential& credential) { return credential.type() == type; }) == 0)
        return;
    writeCredentials(credentials);
}

void AccountEncryptedMetadata::setCredential(const IntegrationCredential& credential) {
    if (!json_.arrayValue("integrations")) {
        writeCredentials({credential});
        return;
    }
    std::vector<IntegrationCredential> credentials = allCredentials();
    std::erase_if(credentials, [&](const IntegrationCredential& other) { return other.type() == credential.type(); });
    credentials.push_back(credential);
    writeCredentials(credentials);
}

void AccountEncryptedMetadata::setCredentials(const std::vector<IntegrationCredential>& credentials) {
    writeCredentials(credentials);
}

void AccountEncryptedMetadata::writeCredentials(const std::vector<IntegrationCredential>& credentials) {
    JSON::Array elements;
    elements.reserve(credentials.size());
    for (const IntegrationCredential& credential : credentials) elements.push_back(credential.json());
    json_.set("integrations", JSON::array(std::move(elements)));
}

JSON AccountEncryptedMetadata::aiObject() const {
    const JSON* ai = json_.find("ai");
    return ai && ai->isObject() ? *ai : JSON::dictionary();
}

bool AccountEncryptedMetadata::isAdvancedAIModeEnabled() const {
    const JSON* ai = json_.find("ai");
    return ai && ai->boolValue("is_advanced_mode_enabled") == true;
}

void AccountEncryptedMetadata::setAdvancedAIModeEnabled(bool enabled) {
    JSON ai = aiObject();
    ai.set("is_advanced_mode_enabled", enabled);
    json_.set("ai", std::move(ai));
}

std::optional<std::string> AccountEncryptedMetadata::customSystemPrompt() const {
    const JSON* ai = json_.find("ai");
    const std::string* prompt = ai ? ai->stringValue("custom_system_prompt") : nullptr;
    if (!prompt) return std::nullopt;
    return *prompt;
}

void AccountEncryptedMetadata::setCustomSystemPrompt(std::optional<std::string> prompt) {
    JSON ai = aiObject();
    if (prompt)
        ai.set("custom_system_prompt", std::move(*prompt));
    else
        ai.removeValue("custom_system_prompt");
    json_.set("ai", std::move(ai));
}

std::optional<SmartDocument::Provider> AccountEncryptedMetadata::aiProvider(std::string_view name) const {
    const JSON* ai = json_.find("ai");
    const JSON* member = ai ? ai->find(name) : nullptr;
    if (!member || !member->isObject()) return std::nullopt;
    try {
        return SmartDocument::Provider::fromJSON(*member);
    } catch (const Error&) {
        return std::nullopt;
    }
}

void AccountEncryptedMetadata::setAIProvider(std::string_view name,
                                             const std::optional<SmartDocument::Provider>& provider) {
    JSON ai = aiObject();
    if (provider)
        ai.set(name, provider->toJSON());
    else
        ai.removeValue(name);
    json_.set("ai", std::move(ai));
}

std::optional<SmartDocument::Provider> AccountEncryptedMetadata::lastSmartDocumentProvider() const {
    return aiProvider("last_provider");
}

void AccountEncryptedMetadata::setLastSmartDocumentProvider(const std::optional<SmartDocument::Provider>& provider) {
    setAIProvider("last_provider", provider);
}

std::optional<SmartDocument::Provider> AccountEncryptedMetadata::lastSearchProvider() const {
    return aiProvider("last_search_provider");
}

void AccountEncryptedMetadata::setLastSearchProvider(const std::optional<SmartDocument::Provider>& provider) {
    setAIProvider("last_search_provider", provider);
}

std::optional<SmartDocument::Provider> AccountEncryptedMetadata::smartRenameProvider() const {
    return aiProvider("smart_rename_provider");
}

void AccountEncryptedMetadata::setSmartRenameProvider(const std::optional<SmartDocument::Provider>& provider) {
    setAIProvider("smart_rename_provider", provider);
}

std::map<Identifier, ExposedMac> AccountEncryptedMetadata::exposedMacs() const {
    return exposedMacsIn(json_);
}

void AccountEncryptedMetadata::setExposedMacs(const std::map<Identifier, ExposedMac>& macs) {
    json_.set("exposed_macs", exposedMacsObject(macs));
}

}  // namespace quoril::Models
