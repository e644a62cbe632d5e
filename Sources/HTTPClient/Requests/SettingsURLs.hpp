#pragma once

#include "LocalEnvironment/SettingsStore.hpp"
#include "Platform/Foundation/URL.hpp"

namespace quoril::HTTPClient {

// A base URL of the settings as the client's requests take it. Settings hold only URLs that parse, so a
// refused text is a fault of the build's settings: it throws URL::Error(invalidComponent).
URL settingsURL(const LocalEnvironment::SettingsStore::URL& url);

}  // namespace quoril::HTTPClient
