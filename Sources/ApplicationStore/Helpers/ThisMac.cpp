#include "ApplicationStore/Helpers/ThisMac.hpp"

#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

namespace quoril::ApplicationStore {

namespace {

using Provider = Models::SmartDocument::Provider;

template <typename Model>
void appendAll(std::vector<Provider>& providers, const std::vector<Model>& models) {
    for (const auto& model : models) providers.emplace_back(model);
}

}  // namespace

bool isSystemLanguageModelAvailable() {
    return Models::LocalFamily::systemModelAvailable();
}

std::optional<Models::ExposedMac> makeForThisMac(const Models::CurrentUser& user,
                                                 std::optional<std::vector<std::string>> allowedTools,
                                                 const std::optional<std::set<std::string>>& sharingIDs,
                                                 const FileSystem& fileSystem,
                                                 const HTTPClient::LMStudioClient& lmStudio,
                                                 const HTTPClient::OllamaClient& ollama, Date now) {
    const auto& account = user.account();
    if (!account) return std::nullopt;
    std::vector<Provider> providers;
    if (isSystemLanguageModelAvailable())
        providers.emplace_back(Models::LocalModel(Models::LocalFamily::Case::foundationModel));
    for (const auto& name : fileSystem.namesForLocalLLMs()) {
        auto model = Models::LocalModel::fromRawValue(name);
        if (model.isNamed()) providers.emplace_back(model);
    }
    appendAll(providers, lmStudio.models());
    appendAll(providers, ollama.models());
    if (account->hasOpenAIToken()) appendAll(providers, Models::OpenAIModel::supportedCases());
    if (account->hasClaudeToken()) appendAll(providers, Models::ClaudeModel::supportedCases());
    if (account->hasPerplexityToken()) appendAll(providers, Models::PerplexityModel::supportedCases());
    if (account->hasGeminiToken()) appendAll(providers, Models::GeminiModel::supportedCases());
    if (account->hasMistralToken()) appendAll(providers, Models::MistralModel::supportedCases());
    appendAll(providers, Models::VelmoraModel::supportedCases());
    if (sharingIDs) {
        std::erase_if(providers, [&](const Provider& provider) {
            auto sharingID = provider.sharingID();
            return !sharingID || !sharingIDs->contains(*sharingID);
        });
    }
    if (providers.empty()) return std::nullopt;
    const auto& device = user.device();
    return Models::ExposedMac{device.id,
                              device.name,
                              std::move(providers),
                              now,
                              std::move(allowedTools),
                              std::string(device.color.stringValue()),
                              device.iconName};
}

}  // namespace quoril::ApplicationStore
