#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quoril::LocalEnvironment {

// The names of the secure store's items (their "service").
enum class SecureKey {
    currentDevice,
    currentDeviceKeyPairs,
    account,
    accountInformation,
    accountKey,
    accountKeyPairs,
    crashReportKey,
    presentedWhatsNew,
    presentedFeatures,
    allowedCalendarIdentifiers,
    databaseStorageKey,
};

std::string_view rawValue(SecureKey key);
std::optional<SecureKey> secureKeyFromRawValue(std::string_view rawValue);

// The item of one account's key: "app.velmora.account-key.account." followed by the identifier's text.
std::string accountKeyItemName(std::string_view accountID);

}  // namespace quoril::LocalEnvironment
