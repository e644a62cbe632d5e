#include "ApplicationStore/Queries/ProviderQueries.hpp"

#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace quoril::ApplicationStore {

namespace {

using Models::ExposedMac;
using Models::LocalModel;
using Models::OpenAIFamily;
using Models::OpenAIModel;
using Models::PerplexityFamily;
using Models::PerplexityModel;
using Models::VelmoraModel;

struct ProviderHash {
    std::size_t operator()(const Provider& provider) const noexcept { return provider.hash(); }
};

bool contains(const std::vector<Provider>& providers, const Provider& provider) {
    return std::find(providers.begin(), providers.end(), provider) != providers.end();
}

template <typename Model>
void appendAll(std::vector<Provider>& list, const std::vector<Model>& models) {
    for (const auto& model : models) list.emplace_back(model);
}

Provider velmora(OpenAIFamily::Case model) {
    return Provider(VelmoraModel(OpenAIModel(model)));
}

Provider velmoraSonar() {
    return Provider(VelmoraModel(PerplexityModel(PerplexityFamily::Case::sonar)));
}

// The limit below which a Mac's last report is too old; clamped so an extreme clock cannot wrap.
Date cutOff(Date now) {
    return now < distantPast + exposedMacWindow ? distantPast : now - exposedMacWindow;
}

bool isSystemModel(const Provider& provider) {
    const auto* local = std::get_if<LocalModel>(&provider.value());
    return local && local->rawValue() == LocalModel(LocalModel::Case::foundationModel).rawValue();
}

const Models::OllamaModel* ollamaModel(const Provider& provider) {
    return std::get_if<Models::OllamaModel>(&provider.value());
}

// The nine groups of rename candidates; -1 for a provider that never renames.
int renameGroup(const Provider& provider) {
    using Kind = Provider::Kind;
    switch (provider.kind()) {
        case Kind::lmStudio: return 0;
        case Kind::ollama: return ollamaModel(provider)->isCloud() ? 3 : 1;
        case Kind::local: return isSystemModel(provider) ? -1 : 2;
        case Kind::remote: {
            const Provider& wrapped = *provider.remotePayload()->provider;
            switch (wrapped.kind()) {
                case Kind::lmStudio: return 4;
                case Kind::ollama: return ollamaModel(wrapped)->isCloud() ? 7 : 5;
                case Kind::local: return isSystemModel(wrapped) ? -1 : 6;
                default: return -1;
            }
        }
        default: return -1;
    }
}

}  // namespace

bool isOfferedMac(const Identifier& key, const ExposedMac& mac, const std::optional<Identifier>& thisDeviceID,
                  Date now) {
    if (thisDeviceID && key == *thisDeviceID) return false;
    return mac.lastSeenAt > cutOff(now);
}

std::vector<Provider> withoutLaterDuplicates(std::vector<Provider> providers) {
    std::unordered_set<Provider, ProviderHash> seen;
    std::vector<Provider> kept;
    kept.reserve(providers.size());
    for (auto& provider : providers) {
        if (seen.insert(provider).second) kept.push_back(std::move(provider));
    }
    return kept;
}

std::vector<Provider> addingRemoteProviders(std::vector<Provider> providers, const ExposedMacs& macs) {
    auto list = withoutLaterDuplicates(std::move(providers));
    std::unordered_set<Provider, ProviderHash> seen(list.begin(), list.end());
    for (const auto& [key, mac] : macs) {
        for (const auto& model : mac.models) {
            auto remote = Provider::remote(mac.deviceID, model);
            if (seen.insert(remote).second) list.push_back(std::move(remote));
        }
    }
    return list;
}

ExposedMac merged(const ExposedMac& held, const ExposedMac& space) {
    const bool spaceIsNewer = held.lastSeenAt < space.lastSeenAt;
    const ExposedMac& newer = spaceIsNewer ? space : held;
    const ExposedMac& older = spaceIsNewer ? held : space;

    auto models = newer.models;
    models.insert(models.end(), older.models.begin(), older.models.end());

    std::vector<std::string> tools;
    std::set<std::string> seenTools;
    for (const auto* record : {&newer, &older}) {
        if (!record->allowedTools) continue;
        for (const auto& tool : *record->allowedTools) {
            if (seenTools.insert(tool).second) tools.push_back(tool);
        }
    }
    ExposedMac result{newer.deviceID,
                      newer.deviceName,
                      withoutLaterDuplicates(std::move(models)),
                      std::max(held.lastSeenAt, space.lastSeenAt),
                      tools.empty() ? std::nullopt : std::optional(std::move(tools)),
                      newer.deviceColor ? newer.deviceColor : older.deviceColor,
                      newer.deviceIconName ? newer.deviceIconName : older.deviceIconName};
    return result;
}

bool SmartDocumentProviders::isPreferredAvailable() const {
    return preferred && contains(available, *preferred);
}

std::vector<Provider> renameCandidates(const std::vector<Provider>& providers) {
    std::vector<std::vector<Provider>> groups(9);
    for (const auto& provider : providers) {
        const int group = renameGroup(provider);
        if (group >= 0) groups[static_cast<std::size_t>(group)].push_back(provider);
    }
    auto& velmoraGroup = groups[8];
    const Provider nano = velmora(OpenAIFamily::Case::gpt5Nano);
    for (const auto& provider : providers) {
        if (provider == nano) velmoraGroup.push_back(provider);
    }
    if (velmoraGroup.empty()) {
        for (const auto& provider : providers) {
            if (provider.kind() == Provider::Kind::velmora && provider.isLeastExpensive()) {
                velmoraGroup.push_back(provider);
            }
        }
    }

    std::vector<Provider> candidates;
    for (auto& group : groups) {
        // Image readers first, then by the description's text; the keys are computed once per provider.
        std::vector<std::pair<std::pair<bool, std::string>, std::size_t>> keys;
        keys.reserve(group.size());
        for (std::size_t index = 0; index < group.size(); ++index) {
            keys.push_back({{!group[index].supportsImageProcessing(), group[index].description()}, index});
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
        for (const auto& key : keys) candidates.push_back(group[key.second]);
    }
    return withoutLaterDuplicates(std::move(candidates));
}

std::optional<RenameChoice> selectRenameProvider(const std::vector<Provider>& providers) {
    auto candidates = renameCandidates(providers);
    if (candidates.empty()) return std::nullopt;
    RenameChoice choice{candidates.front(), std::nullopt};
    if (!choice.provider.supportsImageProcessing()) {
        auto found = std::find_if(candidates.begin() + 1, candidates.end(),
                                  [](const Provider& provider) { return provider.supportsImageProcessing(); });
        if (found != candidates.end()) choice.fallbackProvider = *found;
    }
    return choice;
}

bool ProviderQueries::hasOpenAIToken() const {
    return sources_.account && sources_.account->hasOpenAIToken();
}

bool ProviderQueries::hasPerplexityToken() const {
    return sources_.account && sources_.account->hasPerplexityToken();
}

bool ProviderQueries::hasClaudeToken() const {
    return sources_.account && sources_.account->hasClaudeToken();
}

bool ProviderQueries::hasGeminiToken() const {
    return sources_.account && sources_.account->hasGeminiToken();
}

bool ProviderQueries::hasMistralToken() const {
    return sources_.account && sources_.account->hasMistralToken();
}

bool ProviderQueries::supportsSmartDocument(Provider::Kind kind) const {
    using Kind = Provider::Kind;
    switch (kind) {
        case Kind::velmora: return canAccessVelmoraAI();
        case Kind::openAI: return hasOpenAIToken();
        case Kind::claude: return hasClaudeToken();
        case Kind::perplexity: return hasPerplexityToken();
        case Kind::gemini: return hasGeminiToken();
        case Kind::mistral: return hasMistralToken();
        case Kind::local: return !supportedLocalLLMs().empty();
        case Kind::lmStudio: return !sources_.lmStudioModels.empty();
        case Kind::ollama: return !sources_.ollamaModels.empty();
        case Kind::remote: return !supportedRemoteProviders().empty();
        case Kind::unsupported: return false;
    }
    return false;
}

std::vector<Provider> ProviderQueries::supportedSmartDocumentProviders() const {
    auto list = providersOfThisInstallation();
    auto remote = supportedRemoteProviders();
    list.insert(list.end(), std::make_move_iterator(remote.begin()), std::make_move_iterator(remote.end()));
    return list;
}

std::vector<Provider> ProviderQueries::providersOfThisInstallation() const {
    std::vector<Provider> list;
    if (hasOpenAIToken()) appendAll(list, Models::OpenAIModel::supportedCases());
    if (hasPerplexityToken()) appendAll(list, Models::PerplexityModel::supportedCases());
    if (hasClaudeToken()) appendAll(list, Models::ClaudeModel::supportedCases());
    if (hasGeminiToken()) appendAll(list, Models::GeminiModel::supportedCases());
    if (hasMistralToken()) appendAll(list, Models::MistralModel::supportedCases());
    using Part = std::vector<Provider> (ProviderQueries::*)() const;
    for (Part part : {&ProviderQueries::supportedVelmoraAIProviders, &ProviderQueries::supportedLocalLLMs,
                      &ProviderQueries::supportedLMStudioModels, &ProviderQueries::supportedOllamaModels}) {
        auto more = (this->*part)();
        list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return list;
}

std::vector<Provider> ProviderQueries::supportedLocalLLMs() const {
    std::vector<Provider> list;
    if (sources_.systemModelAvailable) list.emplace_back(LocalModel(LocalModel::Case::foundationModel));
    for (const auto& name : sources_.localModelNames) {
        auto model = LocalModel::fromRawValue(name);
        if (model.isNamed()) list.emplace_back(std::move(model));
    }
    return list;
}

std::vector<Provider> ProviderQueries::supportedVelmoraAIProviders() const {
    std::vector<Provider> list;
    if (sources_.account) appendAll(list, VelmoraModel::supportedCases());
    return list;
}

std::vector<Provider> ProviderQueries::supportedLMStudioModels() const {
    std::vector<Provider> list;
    appendAll(list, sources_.lmStudioModels);
    return list;
}

std::vector<Provider> ProviderQueries::supportedOllamaModels() const {
    std::vector<Provider> list;
    appendAll(list, sources_.ollamaModels);
    return list;
}

std::vector<Provider> ProviderQueries::supportedRemoteProviders() const {
    std::vector<Provider> list;
    if (!sources_.account) return list;
    for (const auto& [key, mac] : sources_.account->encryptedMetadata.exposedMacs()) {
        if (!isOfferedMac(key, mac, sources_.currentDeviceID, sources_.now)) continue;
        for (const auto& model : mac.models) list.push_back(Provider::remote(mac.deviceID, model));
    }
    return list;
}

ExposedMacs ProviderQueries::unfilteredExposedMacs(const std::optional<Identifier>& spaceID) const {
    ExposedMacs macs;
    if (sources_.account) macs = sources_.account->encryptedMetadata.exposedMacs();
    if (!spaceID) return macs;
    return mergingSpaceExposedMacs(*spaceID, std::move(macs));
}

ExposedMacs ProviderQueries::mergingSpaceExposedMacs(const Identifier& spaceID, ExposedMacs macs) const {
    std::optional<Models::Space> space;
    try {
        if (sources_.space) space = sources_.space(spaceID);
    } catch (...) {
        // A failed read leaves the account's records alone.
        return macs;
    }
    if (!space || space->isAccountSpace) return macs;
    for (const auto& [key, record] : space->encryptedMetadata.exposedMacs()) {
        auto held = macs.find(key);
        if (held != macs.end()) {
            held->second = merged(held->second, record);
        } else {
            macs.emplace(key, record);
        }
    }
    return macs;
}

ExposedMacs ProviderQueries::exposedMacs(const std::optional<Identifier>& spaceID) const {
    auto macs = unfilteredExposedMacs(spaceID);
    std::erase_if(macs, [&](const auto& entry) {
        return !isOfferedMac(entry.first, entry.second, sources_.currentDeviceID, sources_.now);
    });
    return macs;
}

std::map<Identifier, std::string> ProviderQueries::exposedMacIconNames(const ExposedMacs& macs) const {
    std::map<Identifier, std::string> names;
    std::vector<Identifier> missing;
    for (const auto& [key, mac] : macs) {
        if (mac.deviceIconName) {
            names.emplace(key, *mac.deviceIconName);
        } else {
            missing.push_back(key);
        }
    }
    auto fill = [&](const std::vector<Models::Device>& devices) {
        for (const auto& device : devices) {
            if (!device.iconName) continue;
            if (std::find(missing.begin(), missing.end(), device.id) == missing.end()) continue;
            names.emplace(device.id, *device.iconName);
        }
        std::erase_if(missing, [&](const Identifier& key) { return names.contains(key); });
    };
    if (!missing.empty() && sources_.account) fill(sources_.account->devices);
    if (!missing.empty() && sources_.devices) {
        std::vector<Models::Device> stored;
        try {
            stored = sources_.devices(missing);
        } catch (...) {
            // A failed read names no further icons.
        }
        fill(stored);
    }
    return names;
}

SmartDocumentProviders ProviderQueries::supportedSmartDocumentProviders(
    const std::optional<Identifier>& spaceID) const {
    auto macs = exposedMacs(spaceID);
    // The account-wide remote providers are replaced by the space's own Macs.
    auto available = addingRemoteProviders(providersOfThisInstallation(), macs);
    return SmartDocumentProviders{sources_.remembered.defaultModelForNewBrainstorm, std::move(available),
                                  std::move(macs)};
}

Provider ProviderQueries::bestSmartDocumentProvider(const std::optional<Models::SmartDocument>& document,
                                                    const std::vector<Provider>& availableProviders) const {
    if (!sources_.account) return velmora(OpenAIFamily::Case::gpt5Nano);
    auto available = [&](const std::optional<Provider>& provider) {
        return provider && contains(availableProviders, *provider);
    };
    if (document) {
        auto last = document->lastProvider(sources_.account->id);
        if (available(last)) return *last;
    }
    const auto& remembered = sources_.remembered;
    if ((!document || document->isEmpty()) && available(remembered.defaultModelForNewBrainstorm)) {
        return *remembered.defaultModelForNewBrainstorm;
    }
    if (available(remembered.lastSmartDocumentProvider)) return *remembered.lastSmartDocumentProvider;
    if (auto preferred = velmora(OpenAIFamily::Case::gpt5p4Nano); contains(availableProviders, preferred)) {
        return preferred;
    }
    if (!availableProviders.empty()) return Models::fallbackProvider(availableProviders);
    return velmora(OpenAIFamily::Case::gpt5Nano);
}

Provider ProviderQueries::bestSmartDocumentProvider(const SmartDocumentModalContent& content,
                                                    const std::vector<Provider>& availableProviders) const {
    return bestSmartDocumentProvider(content.smartDocument(), availableProviders);
}

Provider ProviderQueries::bestSmartDocumentProvider(const std::optional<Models::SmartDocument>& document) const {
    return bestSmartDocumentProvider(document, supportedSmartDocumentProviders());
}

Provider ProviderQueries::bestSmartDocumentProvider(const std::optional<Models::Attachment>& attachment) const {
    return bestSmartDocumentProvider(attachment ? attachment->smartDocument() : std::nullopt);
}

Provider ProviderQueries::bestSmartDocumentProvider(const SmartDocumentModalContent& content) const {
    return bestSmartDocumentProvider(content.smartDocument());
}

std::optional<Provider> ProviderQueries::bestSmartDocumentProviderForSearch() const {
    const Provider candidate = sources_.remembered.lastSearchProvider.value_or(velmoraSonar());
    auto supported = supportedSmartDocumentProviders();
    if (contains(supported, candidate)) return candidate;
    std::vector<Provider> searching;
    for (auto& provider : supported) {
        if (provider.supportsSearch()) searching.push_back(std::move(provider));
    }
    std::stable_partition(searching.begin(), searching.end(),
                          [](const Provider& provider) { return provider.isLeastExpensive(); });
    if (searching.empty()) return std::nullopt;
    return searching.front();
}

std::optional<RenameChoice> ProviderQueries::bestSmartDocumentProviderForSmartRename(
    const std::optional<Identifier>& spaceID) const {
    return selectRenameProvider(supportedSmartDocumentProviders(spaceID).available);
}

bool canProcessAttachmentWithAI(
    const Models::Attachment& attachment,
    const std::function<std::optional<Models::Attachment>(const Models::Attachment&)>& defaultThumbnail) {
    if (!attachment.file) return attachment.isLink() || attachment.isNote();
    if (attachment.file->relativePath) return true;
    const auto& kind = attachment.file->kind;
    if (!kind.conforms(UTTypeExtensions::UTType::image()) && !(kind == UTTypeExtensions::UTType::livePhoto())) {
        return false;
    }
    std::optional<Models::Attachment> thumbnail;
    try {
        if (defaultThumbnail) thumbnail = defaultThumbnail(attachment);
    } catch (...) {
        return false;
    }
    return thumbnail && thumbnail->isLocalThumbnail();
}

}  // namespace quoril::ApplicationStore
