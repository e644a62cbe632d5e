#include "ApplicationStore/Helpers/Presentation.hpp"

#include "AI/ModelNames.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Localization/Localization.hpp"

#include <variant>

namespace quoril::ApplicationStore {

namespace {

using Provider = Models::SmartDocument::Provider;

std::optional<std::string> leadingEmoji(std::string_view name) {
    auto first = prefixCharacters(name, 1);
    if (first.empty() || !isEmoji(first)) return std::nullopt;
    return first;
}

std::string trimmingSpacesAndTabs(std::string_view text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string_view serviceKey(Provider::Kind kind) {
    switch (kind) {
        case Provider::Kind::velmora: return "velmora_ai_service_name";
        case Provider::Kind::openAI: return "open_ai_service_name";
        case Provider::Kind::claude: return "claude_service_name";
        case Provider::Kind::perplexity: return "perplexity_service_name";
        case Provider::Kind::gemini: return "google_gemini_service_name";
        case Provider::Kind::mistral: return "mistral_service_name";
        case Provider::Kind::local: return "local_llm_service_name";
        case Provider::Kind::lmStudio: return "lm_studio_service_name";
        case Provider::Kind::ollama: return "ollama_service_name";
        case Provider::Kind::remote: return "remote_mac_service_name";
        case Provider::Kind::unsupported: return "unsupported_ai_service_name";
    }
    return "unsupported_ai_service_name";
}

}  // namespace

RGBColor color(const Models::CurrentUser& user) {
    if (const auto& account = user.account()) {
        if (auto accountColor = account->metadata.color()) return color(*accountColor);
    }
    return color(user.device().color);
}

std::optional<std::string> emoji(const Models::CurrentUser& user) {
    if (const auto& account = user.account()) {
        if (const auto* value = account->metadata.toJSON().find("emoji")) {
            if (const auto* text = value->stringValue()) return *text;
        }
    }
    return leadingEmoji(user.device().name);
}

std::pair<std::optional<std::string>, std::string> emojiAndName(std::string_view deviceName) {
    auto first = leadingEmoji(deviceName);
    if (!first) return {std::nullopt, std::string(deviceName)};
    return {first, trimmingSpacesAndTabs(deviceName.substr(first->size()))};
}

std::string name(Models::IntegrationType integration) {
    return Localization::localized("integration_" + std::string(integration.rawValue()) + "_name");
}

std::string name(Models::IntegrationType::OAuth service) {
    return name(Models::IntegrationType::oAuth(service));
}

std::string name(Models::IntegrationType::Token provider) {
    return name(Models::IntegrationType::token(provider));
}

std::string localizedName(Provider::Kind kind) {
    return Localization::localized(serviceKey(kind));
}

std::string localizedName(const Provider& provider) {
    return localizedName(provider.kind());
}

std::string modelLocalizedName(const Provider& provider) {
    return std::visit(
        [](const auto& payload) -> std::string {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Provider::Remote>) {
                return modelLocalizedName(*payload.provider);
            } else if constexpr (std::is_same_v<Payload, JSON>) {
                return Localization::localized("unsupported_ai_service_name");
            } else if constexpr (std::is_same_v<Payload, Models::VelmoraModel>) {
                return localizedName(payload);
            } else if constexpr (std::is_same_v<Payload, Models::LMStudioModel> ||
                                 std::is_same_v<Payload, Models::OllamaModel>) {
                return payload.displayName();
            } else {
                return AI::localizedName(payload);
            }
        },
        provider.value());
}

std::string localizedName(const Models::VelmoraModel& model) {
    return std::visit(
        [](const auto& inner) -> std::string {
            using Inner = std::decay_t<decltype(inner)>;
            if constexpr (std::is_same_v<Inner, std::string>) {
                return inner;
            } else {
                Provider::Kind kind = Provider::Kind::unsupported;
                if constexpr (std::is_same_v<Inner, Models::ClaudeModel>) kind = Provider::Kind::claude;
                if constexpr (std::is_same_v<Inner, Models::GeminiModel>) kind = Provider::Kind::gemini;
                if constexpr (std::is_same_v<Inner, Models::MistralModel>) kind = Provider::Kind::mistral;
                if constexpr (std::is_same_v<Inner, Models::OpenAIModel>) kind = Provider::Kind::openAI;
                if constexpr (std::is_same_v<Inner, Models::PerplexityModel>) kind = Provider::Kind::perplexity;
                return localizedName(kind) + " " + AI::localizedName(inner);
            }
        },
        model.value());
}

}  // namespace quoril::ApplicationStore
