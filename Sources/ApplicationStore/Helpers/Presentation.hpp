#pragma once

#include "ApplicationStore/Helpers/ValueHelpers.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// How the signed-in user, devices, integrations and AI providers are shown.
namespace quoril::ApplicationStore {

// The account's colour when it has one, else the device's.
RGBColor color(const Models::CurrentUser& user);
// The account's "emoji" text (even empty), else the leading emoji of the device's name.
std::optional<std::string> emoji(const Models::CurrentUser& user);
// A device name's leading emoji and the rest of the name without surrounding spaces and tabs; without a
// leading emoji, none and the whole name.
std::pair<std::optional<std::string>, std::string> emojiAndName(std::string_view deviceName);

// "integration_<raw value>_name", localized.
std::string name(Models::IntegrationType integration);
std::string name(Models::IntegrationType::OAuth service);
std::string name(Models::IntegrationType::Token provider);

// The service of a provider kind, localized ("remote_mac_service_name" for another Mac).
std::string localizedName(Models::SmartDocument::Provider::Kind kind);
std::string localizedName(const Models::SmartDocument::Provider& provider);
// The model of a provider as the store shows it; a model of the maker's service with its service's name.
std::string modelLocalizedName(const Models::SmartDocument::Provider& provider);
// The maker's service's model: its family's service name, a space and the model's name; an unknown model by
// its identifier alone.
std::string localizedName(const Models::VelmoraModel& model);

}  // namespace quoril::ApplicationStore
