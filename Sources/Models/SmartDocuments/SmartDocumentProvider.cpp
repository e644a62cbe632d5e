#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <algorithm>

namespace quoril::Models {

namespace {

using Provider = SmartDocument::Provider;
using Kind = Provider::Kind;

constexpr EnumTable<Kind, 11> kinds{{{
    {Kind::velmora, "velmora"},
    {Kind::openAI, "open_ai"},
    {Kind::claude, "claude"},
    {Kind::perplexity, "perplexity"},
    {Kind::gemini, "gemini"},
    {Kind::mistral, "mistral"},
    {Kind::local, "local"},
    {Kind::lmStudio, "lm_studio"},
    {Kind::ollama, "ollama"},
    {Kind::remote, "remote"},
    {Kind::unsupported, "unsupported"},
}}};

// The prefix of the sharing identifier ("<prefix>:") and of the description ("<prefix>-").
std::string_view textPrefix(Kind kind) {
    switch (kind) {
        case Kind::claude: return "claude";
        case Kind::gemini: return "gemini";
        case Kind::lmStudio: return "lmstudio";
        case Kind::local: return "local";
        case Kind::mistral: return "mistral";
        case Kind::ollama: return "ollama";
        case Kind::openAI: return "openai";
        case Kind::perplexity: return "perplexity";
        case Kind::velmora: return "velmora";
        case Kind::remote: return "remote";
        case Kind::unsupported: return "unsupported";
    }
    return {};
}

template <typename T>
constexpr bool isModel = !std::same_as<T, Provider::Remote> && !std::same_as<T, JSON>;

// The model's identifier text; none for remote and unsupported.
std::optional<std::string> modelIdentifier(const Provider::Value& value) {
    return std::visit(
        [](const auto& payload) -> std::optional<std::string> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (isModel<T>)
                return std::string(payload.rawValue());
            else
                return std::nullopt;
        },
        value);
}

// Reads "model" of a current-form object with the family's identifier parser.
template <typename Model>
Provider readModel(const JSONReader& reader) {
    return Provider(Model::fromRawValue(reader.decode<std::string>("model")));
}

// An older form: {"<family>": {"model": identifier}} or {"<family>": {"_0": identifier}}.
template <typename Model>
Provider readLegacyModel(const JSONReader& outer, std::string_view key) {
    JSONReader inner(outer.value(key), [&] {
        CodingPath path = outer.codingPath();
        path.emplace_back(key);
        return path;
    }());
    std::string identifier;
    try {
        identifier = inner.decode<std::string>("model");
    } catch (const Error&) {
        identifier = inner.decode<std::string>("_0");
    }
    return Provider(Model::fromRawValue(identifier));
}

std::optional<Provider> readLegacy(const JSONReader& reader) {
    const JSON& object = reader.json();
    if (object.find("claude")) return readLegacyModel<ClaudeModel>(reader, "claude");
    if (object.find("gemini")) return readLegacyModel<GeminiModel>(reader, "gemini");
    if (object.find("local")) return readLegacyModel<LocalModel>(reader, "local");
    if (object.find("mistral")) return readLegacyModel<MistralModel>(reader, "mistral");
    if (object.find("openAI")) return readLegacyModel<OpenAIModel>(reader, "openAI");
    if (object.find("perplexity")) return readLegacyModel<PerplexityModel>(reader, "perplexity");
    if (object.find("velmora")) return readLegacyModel<VelmoraModel>(reader, "velmora");
    return std::nullopt;
}

}  // namespace

std::string_view Provider::rawValue(Kind kind) {
    return kinds.rawValue(kind);
}

std::optional<Kind> Provider::kindFromRawValue(std::string_view rawValue) {
    return kinds.value(rawValue);
}

bool operator==(const Provider::Remote& left, const Provider::Remote& right) {
    return left.deviceID == right.deviceID && *left.provider == *right.provider;
}

Provider Provider::remote(Identifier deviceID, Provider provider) {
    return Provider(Value(Remote{std::move(deviceID), std::make_shared<const Provider>(std::move(provider))}));
}

Provider Provider::defaultProvider() {
    return VelmoraModel(OpenAIModel(OpenAIFamily::Case::gpt5Nano));
}

Provider Provider::defaultForSearch() {
    return VelmoraModel(PerplexityModel(PerplexityFamily::Case::sonar));
}

Kind Provider::kind() const noexcept {
    switch (value_.index()) {
        case 0: return Kind::claude;
        case 1: return Kind::gemini;
        case 2: return Kind::lmStudio;
        case 3: return Kind::local;
        case 4: return Kind::mistral;
        case 5: return Kind::ollama;
        case 6: return Kind::openAI;
        case 7: return Kind::perplexity;
        case 8: return Kind::remote;
        case 9: return Kind::velmora;
        default: return Kind::unsupported;
    }
}

bool Provider::isLocal() const noexcept {
    const Kind current = kind();
    return current == Kind::lmStudio || current == Kind::local || current == Kind::ollama;
}

bool Provider::isClaudeProvider() const noexcept {
    if (std::holds_alternative<ClaudeModel>(value_)) return true;
    const auto* proxy = std::get_if<VelmoraModel>(&value_);
    return proxy && proxy->modelCase() == VelmoraModel::Case::claude;
}

const Provider& Provider::unwrappedProvider() const noexcept {
    const Provider* provider = this;
    while (const Remote* remote = provider->remotePayload()) provider = remote->provider.get();
    return *provider;
}

std::optional<std::string> Provider::sharingID() const {
    auto identifier = modelIdentifier(value_);
    if (!identifier) return std::nullopt;
    return std::string(textPrefix(kind())) + ":" + *identifier;
}

std::string Provider::description() const {
    if (const Remote* payload = remotePayload())
        return "remote-" + payload->deviceID.base64URLEncodedString() + "-" + payload->provider->description();
    if (const JSON* stored = unsupportedValue()) return "unsupported-" + stored->description();
    return std::string(textPrefix(kind())) + "-" + *modelIdentifier(value_);
}

bool Provider::supportsToolCalling() const {
    const Value& value = unwrappedProvider().value_;
    switch (unwrappedProvider().kind()) {
        case Kind::claude:
        case Kind::openAI: return true;
        case Kind::gemini: return std::get<GeminiModel>(value).isNamed();
        case Kind::mistral: return std::get<MistralModel>(value).isNamed();
        case Kind::lmStudio: return std::get<LMStudioModel>(value).supportsToolCalling();
        case Kind::ollama: return std::get<OllamaModel>(value).supportsToolCalling();
        case Kind::local: return std::get<LocalModel>(value).supportsToolCalling();
        case Kind::velmora: return std::get<VelmoraModel>(value).supportsToolCalling();
        case Kind::perplexity:
        case Kind::remote:
        case Kind::unsupported: return false;
    }
    return false;
}

std::vector<UTType> Provider::supportedImageUTTypes() const {
    return std::visit(
        [](const auto& payload) -> std::vector<UTType> {
            if constexpr (isModel<std::decay_t<decltype(payload)>>)
                return payload.supportedImageUTTypes();
            else
                return {};
        },
        unwrappedProvider().value_);
}

bool Provider::isStreamingProvider() const {
    return std::visit(
        [](const auto& payload) -> bool {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, LMStudioModel> || std::same_as<T, OllamaModel>)
                return true;
            else if constexpr (std::same_as<T, LocalModel> || !isModel<T>)
                return false;
            else
                return payload.supportsStreaming();
        },
        unwrappedProvider().value_);
}

std::optional<std::string_view> Provider::reasoningStartDelimiter() const {
    return std::visit(
        [](const auto& payload) -> std::optional<std::string_view> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, LMStudioModel> || std::same_as<T, OllamaModel> || !isModel<T>)
                return std::nullopt;
            else
                return payload.reasoningStartDelimiter();
        },
        unwrappedProvider().value_);
}

std::optional<std::string_view> Provider::reasoningEndDelimiter() const {
    return std::visit(
        [](const auto& payload) -> std::optional<std::string_view> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, LMStudioModel> || std::same_as<T, OllamaModel> || !isModel<T>)
                return std::nullopt;
            else
                return payload.reasoningEndDelimiter();
        },
        unwrappedProvider().value_);
}

bool Provider::supportsSearch() const {
    const Provider& provider = unwrappedProvider();
    if (const auto* model = std::get_if<PerplexityModel>(&provider.value_)) return model->isNamed();
    if (const auto* proxy = std::get_if<VelmoraModel>(&provider.value_)) return proxy->supportsSearch();
    return false;
}

bool Provider::isLeastExpensive() const {
    return std::visit(
        [](const auto& payload) -> bool {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, LMStudioModel> || std::same_as<T, OllamaModel>)
                return true;
            else if constexpr (!isModel<T>)
                return false;
            else
                return payload.isLeastExpensive();
        },
        unwrappedProvider().value_);
}

bool Provider::hasMaximumContextLimit() const {
    return std::visit(
        [](const auto& payload) -> bool {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, LMStudioModel> || std::same_as<T, OllamaModel>)
                return true;
            else if constexpr (!isModel<T>)
                return false;
            else
                return payload.hasMaximumContextLimit();
        },
        unwrappedProvider().value_);
}

std::optional<Provider> Provider::providerWithHigherContextLimit() const {
    if (hasMaximumContextLimit()) return std::nullopt;
    switch (unwrappedProvider().kind()) {
        case Kind::claude: return Provider(ClaudeModel(ClaudeFamily::moreContextModel));
        case Kind::gemini: return Provider(GeminiModel(GeminiFamily::moreContextModel));
        case Kind::local: return Provider(LocalModel(LocalFamily::moreContextModel));
        case Kind::mistral: return Provider(MistralModel(MistralFamily::moreContextModel));
        case Kind::openAI: return Provider(OpenAIModel(OpenAIFamily::moreContextModel));
        case Kind::perplexity: return Provider(PerplexityModel(PerplexityFamily::moreContextModel));
        case Kind::velmora: return Provider(VelmoraModel::modelWithMaximumContextLimit());
        case Kind::lmStudio:
        case Kind::ollama:
        case Kind::remote:
        case Kind::unsupported: return std::nullopt;
    }
    return std::nullopt;
}

JSON Provider::toJSON() const {
    if (const JSON* stored = unsupportedValue()) return *stored;
    WireWriter writer;
    writer.put("type", JSON(rawValue(kind())));
    if (const Remote* payload = remotePayload())
        writer.put("device_id", payload->deviceID).put("provider", payload->provider->unwrappedProvider().toJSON());
    else
        writer.put("model", JSON(*modelIdentifier(value_)));
    return std::move(writer).json();
}

Provider Provider::fromJSON(const JSON& value) {
    JSONReader reader(value);
    const std::string* type = value.stringValue("type");
    if (auto known = type ? kinds.value(*type) : std::nullopt) {
        switch (*known) {
            case Kind::claude: return readModel<ClaudeModel>(reader);
            case Kind::gemini: return readModel<GeminiModel>(reader);
            case Kind::lmStudio: return readModel<LMStudioModel>(reader);
            case Kind::local: return readModel<LocalModel>(reader);
            case Kind::mistral: return readModel<MistralModel>(reader);
            case Kind::ollama: return readModel<OllamaModel>(reader);
            case Kind::openAI: return readModel<OpenAIModel>(reader);
            case Kind::perplexity: return readModel<PerplexityModel>(reader);
            case Kind::velmora: return readModel<VelmoraModel>(reader);
            case Kind::remote: {
                Identifier deviceID = reader.decode<Identifier>("device_id");
                return remote(std::move(deviceID), reader.decode<Provider>("provider"));
            }
            case Kind::unsupported: return unsupported(value);
        }
    }
    if (auto legacy = readLegacy(reader)) return std::move(*legacy);
    return unsupported(value);
}

std::size_t Provider::hash() const noexcept {
    std::size_t seed = value_.index();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, Remote>) {
                hashCombine(seed, hashOf(payload.deviceID));
                hashCombine(seed, payload.provider->hash());
            } else {
                hashCombine(seed, payload.hash());
            }
        },
        value_);
    return seed;
}

std::optional<Provider> cheapestProvider(const std::vector<Provider>& providers) {
    if (providers.empty()) return std::nullopt;
    std::vector<Provider> ordered = providers;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Provider& left, const Provider& right) { return left.kind() < right.kind(); });
    for (const Provider& provider : ordered)
        if (provider.isLeastExpensive()) return provider;
    for (const Provider& provider : ordered)
        if (!provider.isReasoningProvider()) return provider;
    return ordered.front();
}

Provider fallbackProvider(const std::vector<Provider>& providers) {
    const Provider* firstOther = nullptr;
    for (const Provider& provider : providers) {
        if (provider.kind() == Kind::velmora) continue;
        if (provider.hasMaximumContextLimit()) return provider;
        if (!firstOther) firstOther = &provider;
    }
    if (firstOther) return *firstOther;

    auto proxyWith = [&](auto&& matches) -> const Provider* {
        for (const Provider& provider : providers)
            if (const auto* proxy = std::get_if<VelmoraModel>(&provider.value()); proxy && matches(provider, *proxy))
                return &provider;
        return nullptr;
    };
    auto openAI = [](OpenAIFamily::Case model) {
        return [model](const Provider&, const VelmoraModel& proxy) {
            const auto* inner = std::get_if<OpenAIModel>(&proxy.value());
            return inner && inner->namedCase() == model;
        };
    };
    if (const Provider* found = proxyWith(openAI(OpenAIFamily::Case::gpt5p4Nano))) return *found;
    if (const Provider* found = proxyWith(openAI(OpenAIFamily::Case::gpt5Nano))) return *found;
    if (const Provider* found =
            proxyWith([](const Provider& provider, const VelmoraModel&) { return provider.isLeastExpensive(); }))
        return *found;
    return Provider::defaultProvider();
}

}  // namespace quoril::Models
