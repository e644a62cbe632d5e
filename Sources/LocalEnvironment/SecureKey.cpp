#include "LocalEnvironment/SecureKey.hpp"

#include <array>
#include <utility>

namespace quoril::LocalEnvironment {

namespace {

constexpr std::array<std::pair<SecureKey, std::string_view>, 11> names{{
    {SecureKey::currentDevice, "app.velmora.current-device"},
    {SecureKey::currentDeviceKeyPairs, "app.velmora.current-device-key-pairs"},
    {SecureKey::account, "app.velmora.account"},
    {SecureKey::accountInformation, "app.velmora.account-information"},
    {SecureKey::accountKey, "app.velmora.account-key"},
    {SecureKey::accountKeyPairs, "app.velmora.account-key-pairs"},
    {SecureKey::crashReportKey, "app.velmora.crash-report-service-key"},
    {SecureKey::presentedWhatsNew, "app.velmora.presented-whats-new-version"},
    {SecureKey::presentedFeatures, "app.velmora.presented-features"},
    {SecureKey::allowedCalendarIdentifiers, "app.velmora.allowed-calendar-identifiers"},
    {SecureKey::databaseStorageKey, "app.velmora.database-storage-key"},
}};

}  // namespace

std::string_view rawValue(SecureKey key) {
    return names[static_cast<std::size_t>(key)].second;
}

std::optional<SecureKey> secureKeyFromRawValue(std::string_view rawValue) {
    for (const auto& [key, name] : names) {
        if (name == rawValue) return key;
    }
    return std::nullopt;
}

std::string accountKeyItemName(std::string_view accountID) {
    return "app.velmora.account-key.account." + std::string(accountID);
}

}  // namespace quoril::LocalEnvironment
