#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONReader.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace quoril::Models {

namespace {

constexpr std::string_view thinkStart = "<think>\n";
constexpr std::string_view thinkEnd = "</think>\n";
constexpr std::string_view bracketThinkStart = "[THINK]\n";
constexpr std::string_view bracketThinkEnd = "[/THINK]\n";

// The row of a case; tables list every case in declaration order.
template <typename Case, std::size_t count>
const ModelRow<Case>& rowAt(const std::array<ModelRow<Case>, count>& rows, Case model) {
    return rows[static_cast<std::size_t>(model)];
}

template <typename Case, std::size_t count>
const ModelRow<Case>* findIn(const std::array<ModelRow<Case>, count>& rows, std::string_view identifier) {
    for (const auto& row : rows)
        if (row.identifier == identifier || (!row.alsoReadAs.empty() && row.alsoReadAs == identifier)) return &row;
    return nullptr;
}

std::vector<UTType> jpegPngWebPGIF() {
    return {UTType::jpeg(), UTType::png(), UTType("org.webmproject.webp"), UTType("com.compuserve.gif")};
}

using OpenAI = OpenAIFamily::Case;
constexpr unsigned summaries = reasoningSummaries;
constexpr unsigned maxSummaries = maximumContext | reasoningSummaries;
constexpr std::array<ModelRow<OpenAI>, 15> openAIRows{{
    {OpenAI::gpt4o, "gpt-4o", "gpt4o"},
    {OpenAI::gpt4oMini, "gpt-4o-mini", "gpt4o-mini"},
    {OpenAI::gpt4p1, "gpt-4.1", "", maximumContext},
    {OpenAI::gpt4p1Nano, "gpt-4.1-nano", "", maximumContext},
    {OpenAI::gpt4p1Mini, "gpt-4.1-mini", "", maximumContext},
    {OpenAI::gpt5, "gpt-5", "gpt-5-2025-08-07", maxSummaries},
    {OpenAI::gpt5Mini, "gpt-5-mini", "gpt-5-mini-2025-08-07", maxSummaries},
    {OpenAI::gpt5Nano, "gpt-5-nano", "gpt-5-nano-2025-08-07", maxSummaries | leastExpensive},
    {OpenAI::gpt5p1, "gpt-5.1", "", maxSummaries},
    {OpenAI::gpt5p4Mini, "gpt-5.4-mini", "gpt-5.4-mini-2026-03-17", maxSummaries},
    {OpenAI::gpt5p4Nano, "gpt-5.4-nano", "gpt-5.4-nano-2026-03-17", maxSummaries | leastExpensive},
    {OpenAI::gpt5p4, "gpt-5.4", "gpt-5.4-2026-03-05", maxSummaries},
    {OpenAI::gpt5p2, "gpt-5.2", "gpt-5.2-2025-12-11", maxSummaries},
    {OpenAI::o3, "o3", "", summaries},
    {OpenAI::o4Mini, "o4-mini", "", summaries},
}};

using Claude = ClaudeFamily::Case;
constexpr std::array<ModelRow<Claude>, 12> claudeRows{{
    {Claude::haiku3, "haiku-3", "", leastExpensive},
    {Claude::haiku3p5, "haiku-3.5", "", leastExpensive},
    {Claude::haiku4p5, "haiku-4.5", "", leastExpensive},
    {Claude::opus4, "opus-4", ""},
    {Claude::opus4p1, "opus-4.1", ""},
    {Claude::opus4p5, "opus-4.5", ""},
    {Claude::opus4p6, "opus-4.6", ""},
    {Claude::sonnet3p5, "sonnet-3.5", ""},
    {Claude::sonnet3p7, "sonnet-3.7", ""},
    {Claude::sonnet4, "sonnet-4", ""},
    {Claude::sonnet4p5, "sonnet-4.5", ""},
    {Claude::sonnet4p6, "sonnet-4.6", ""},
}};

using Gemini = GeminiFamily::Case;
constexpr std::array<ModelRow<Gemini>, 7> geminiRows{{
    {Gemini::gemini2_5FlashLite, "gemini-2.5-flash-lite", "gemini-2.5-flash-lite-preview-06-17", leastExpensive},
    {Gemini::gemini2_5Flash, "gemini-2.5-flash", ""},
    {Gemini::gemini2_5Pro, "gemini-2.5-pro", "", maximumContext},
    {Gemini::gemini3Flash, "gemini-3-flash-preview", "", maximumContext},
    {Gemini::gemini3ProPreview, "gemini-3-pro-preview", "", maximumContext},
    {Gemini::gemini3p1FlashLite, "gemini-3.1-flash-lite", "gemini-3.1-flash-lite-preview", leastExpensive},
    {Gemini::gemini3p1ProPreview, "gemini-3.1-pro-preview", "", maximumContext},
}};

using Mistral = MistralFamily::Case;
constexpr std::array<ModelRow<Mistral>, 4> mistralRows{{
    {Mistral::mistralSmall2, "mistral-small-2506", "", leastExpensive | images},
    {Mistral::mistralMedium3, "mistral-medium-2508", "mistral-medium-2505", maximumContext | images},
    {Mistral::mistralLarge3, "mistral-large-2512", "", maximumContext | images},
    {Mistral::magistralMedium, "magistral-medium-2509", "magistral-medium-2506", maximumContext | thinkTags},
}};

using Perplexity = PerplexityFamily::Case;
constexpr std::array<ModelRow<Perplexity>, 4> perplexityRows{{
    {Perplexity::sonar, "sonar", "", leastExpensive},
    {Perplexity::sonarPro, "sonar-pro", "", maximumContext},
    {Perplexity::sonarReasoning, "sonar-reasoning", "", thinkTags},
    {Perplexity::sonarReasoningPro, "sonar-reasoning-pro", "", thinkTags},
}};

using Local = LocalFamily::Case;
constexpr unsigned vision = toolCalling | images;
constexpr std::array<ModelRow<Local>, 22> localRows{{
    {Local::devstral2_24B, "Devstral-Small-2-24B-Instruct-2512-4bit", "", vision | bracketThinkTags, 20, 14120976496},
    {Local::foundationModel, "foundation-model", "", leastExpensive, 0, 0},
    {Local::gemma3_1B, "gemma-3-1b-it-qat-4bit", "", leastExpensive, 5, 771863021},
    {Local::gemma3_4B, "gemma-3-4b-it-qat-4bit", "", images, 11, 3034685868},
    {Local::gemma3_12B, "gemma-3-12b-it-qat-4bit", "", images, 15, 8068027339},
    {Local::gemma4_12B, "gemma-4-12B-it-4bit", "gemma-4-12b-it-4bit", vision, 15, 6773372848},
    {Local::gptOSS, "gpt-oss-20b-MLX-8bit", "gpt-oss-20b-mlx-8bit", toolCalling, 35, 22256530515},
    {Local::lfm2_8B_A1B, "LFM2-8B-A1B-4bit", "lfm2-8b-a1b-4bit", toolCalling, 11, 5218841060},
    {Local::ministral_14B, "Ministral-3-14B-Instruct-2512-6bit", "", vision | bracketThinkTags, 18, 11843894772},
    {Local::nemotron3Nano_30B, "NVIDIA-Nemotron-3-Nano-30B-A3B-4bit", "", toolCalling | thinkTags, 24, 17792685248},
    {Local::qwen3__1_7B, "Qwen3-1.7B-4bit", "", toolCalling | thinkTags | leastExpensive, 5, 984015687},
    {Local::qwen3_4B, "Qwen3-4B-4bit", "", toolCalling | thinkTags, 11, 2278972183},
    {Local::qwen3_8B, "Qwen3-8B-4bit", "", toolCalling | thinkTags, 11, 4623784971},
    {Local::qwen3VL_2B_Instruct, "Qwen3-VL-2B-Instruct-4bit", "qwen3-vl-2b-instruct-4bit", vision | leastExpensive, 7,
     1798023774},
    {Local::qwen3VL_2B_Thinking, "Qwen3-VL-2B-Thinking-4bit", "qwen3-vl-2b-thinking-4bit",
     vision | thinkTags | leastExpensive, 7, 1798023590},
    {Local::qwen3VL_4B_Instruct, "Qwen3-VL-4B-Instruct-4bit", "qwen3-vl-4b-instruct-4bit", vision, 11, 3109732071},
    {Local::qwen3VL_4B_Thinking, "Qwen3-VL-4B-Thinking-4bit", "qwen3-vl-4b-thinking-4bit", vision | thinkTags, 11,
     3109732125},
    {Local::qwen3_5__2B, "Qwen3.5-2B-6bit", "", vision | leastExpensive, 5, 2219401217},
    {Local::qwen3_5__4B, "Qwen3.5-4B-MLX-4bit", "", vision | thinkTags, 11, 3061132920},
    {Local::qwen3_5__9B, "Qwen3.5-9B-4bit", "", vision | thinkTags, 11, 5977073303},
    {Local::qwen3_5__27B, "Qwen3.5-27B-4bit", "", vision | thinkTags, 24, 16081494361},
    {Local::qwen3_5MoE_35B, "Qwen3.5-35B-A3B-4bit", "", vision | thinkTags, 28, 20418624545},
}};

// Every table lists its cases in declaration order, so that a case indexes its row.
template <typename Case, std::size_t count>
constexpr bool inDeclarationOrder(const std::array<ModelRow<Case>, count>& rows) {
    for (std::size_t index = 0; index < count; ++index)
        if (static_cast<std::size_t>(rows[index].modelCase) != index) return false;
    return true;
}
static_assert(inDeclarationOrder(openAIRows) && inDeclarationOrder(claudeRows) && inDeclarationOrder(geminiRows) &&
              inDeclarationOrder(mistralRows) && inDeclarationOrder(perplexityRows) && inDeclarationOrder(localRows));

// The bytes of a JSON text as base64url, and back; nothing when the text is no base64url or no JSON.
std::string encodedMetadata(const JSON& metadata) {
    const std::string text = metadata.encode();
    return base64URLEncodedString(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<JSON> decodedMetadata(std::string_view encoded) {
    auto bytes = base64URLDecoded(encoded);
    if (!bytes) return std::nullopt;
    try {
        return JSON::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<UTType> imageTypesForCapabilities(const std::vector<std::string>& capabilities) {
    return contains(capabilities, "vision") ? jpegPngWebPGIF() : std::vector<UTType>{};
}

std::string readString(const JSON& value) {
    const std::string* text = value.stringValue();
    if (!text) throw DecodingError(DecodingError::Case::typeMismatch, {}, "Expected to decode String.");
    return *text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size()))
        text.replace(position, from.size(), to);
}

// The first letter of each white-space separated word in title case, the rest in lower case.
std::string capitalized(const std::string& text) {
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString result;
    bool atWordStart = true;
    for (std::int32_t index = 0; index < source.length();) {
        const UChar32 character = source.char32At(index);
        index += U16_LENGTH(character);
        if (u_isUWhiteSpace(character)) {
            result.append(character);
            atWordStart = true;
            continue;
        }
        result.append(atWordStart ? u_totitle(character) : u_tolower(character));
        atWordStart = false;
    }
    std::string output;
    result.toUTF8String(output);
    return output;
}

}  // namespace

const std::array<OpenAI, 4> OpenAIFamily::offered{OpenAI::gpt5p4, OpenAI::gpt5p4Mini, OpenAI::gpt5p4Nano,
                                                  OpenAI::gpt5Nano};
const ModelRow<OpenAI>& OpenAIFamily::row(Case model) {
    return rowAt(openAIRows, model);
}
const ModelRow<OpenAI>* OpenAIFamily::find(std::string_view identifier) {
    return findIn(openAIRows, identifier);
}
std::vector<UTType> OpenAIFamily::imageTypes(const ModelRow<Case>* row) {
    return row ? jpegPngWebPGIF() : std::vector<UTType>{};
}

const std::array<Claude, 3> ClaudeFamily::offered{Claude::haiku4p5, Claude::sonnet4p6, Claude::opus4p6};
const ModelRow<Claude>& ClaudeFamily::row(Case model) {
    return rowAt(claudeRows, model);
}
const ModelRow<Claude>* ClaudeFamily::find(std::string_view identifier) {
    return findIn(claudeRows, identifier);
}
std::vector<UTType> ClaudeFamily::imageTypes(const ModelRow<Case>* row) {
    return row ? jpegPngWebPGIF() : std::vector<UTType>{};
}

const std::array<Gemini, 3> GeminiFamily::offered{Gemini::gemini3p1FlashLite, Gemini::gemini3Flash,
                                                  Gemini::gemini3p1ProPreview};
const ModelRow<Gemini>& GeminiFamily::row(Case model) {
    return rowAt(geminiRows, model);
}
const ModelRow<Gemini>* GeminiFamily::find(std::string_view identifier) {
    return findIn(geminiRows, identifier);
}
std::vector<UTType> GeminiFamily::imageTypes(const ModelRow<Case>* row) {
    return row ? jpegPngWebPGIF() : std::vector<UTType>{};
}

const std::array<Mistral, 4> MistralFamily::offered{Mistral::mistralSmall2, Mistral::mistralMedium3,
                                                    Mistral::mistralLarge3, Mistral::magistralMedium};
const ModelRow<Mistral>& MistralFamily::row(Case model) {
    return rowAt(mistralRows, model);
}
const ModelRow<Mistral>* MistralFamily::find(std::string_view identifier) {
    return findIn(mistralRows, identifier);
}
std::vector<UTType> MistralFamily::imageTypes(const ModelRow<Case>* row) {
    // PNG first for Mistral.
    if (!row || !(row->traits & images)) return {};
    return {UTType::png(), UTType::jpeg(), UTType("org.webmproject.webp"), UTType("com.compuserve.gif")};
}

const std::array<Perplexity, 3> PerplexityFamily::offered{Perplexity::sonar, Perplexity::sonarPro,
                                                          Perplexity::sonarReasoningPro};
const ModelRow<Perplexity>& PerplexityFamily::row(Case model) {
    return rowAt(perplexityRows, model);
}
const ModelRow<Perplexity>* PerplexityFamily::find(std::string_view identifier) {
    return findIn(perplexityRows, identifier);
}
std::vector<UTType> PerplexityFamily::imageTypes(const ModelRow<Case>*) {
    // Every model, an unlisted one too.
    return jpegPngWebPGIF();
}

const std::array<Local, 11> LocalFamily::offered{Local::devstral2_24B, Local::gemma4_12B,    Local::gptOSS,
                                                 Local::lfm2_8B_A1B,   Local::ministral_14B, Local::nemotron3Nano_30B,
                                                 Local::qwen3_5__2B,   Local::qwen3_5__4B,   Local::qwen3_5__9B,
                                                 Local::qwen3_5__27B,  Local::qwen3_5MoE_35B};
const std::array<Local, 10> LocalFamily::deprecated{Local::gemma3_1B,
                                                    Local::gemma3_4B,
                                                    Local::gemma3_12B,
                                                    Local::qwen3__1_7B,
                                                    Local::qwen3_4B,
                                                    Local::qwen3_8B,
                                                    Local::qwen3VL_2B_Instruct,
                                                    Local::qwen3VL_2B_Thinking,
                                                    Local::qwen3VL_4B_Instruct,
                                                    Local::qwen3VL_4B_Thinking};
const ModelRow<Local>& LocalFamily::row(Case model) {
    return rowAt(localRows, model);
}
const ModelRow<Local>* LocalFamily::find(std::string_view identifier) {
    return findIn(localRows, identifier);
}
std::vector<UTType> LocalFamily::imageTypes(const ModelRow<Case>* row) {
    if (!row || !(row->traits & images)) return {};
    return {UTType::jpeg(), UTType::png(), UTType("org.webmproject.webp")};
}

template <typename Family>
std::optional<std::string_view> CatalogueModel<Family>::reasoningStartDelimiter() const noexcept {
    if (has(thinkTags)) return thinkStart;
    if (has(bracketThinkTags)) return bracketThinkStart;
    return std::nullopt;
}

template <typename Family>
std::optional<std::string_view> CatalogueModel<Family>::reasoningEndDelimiter() const noexcept {
    if (has(thinkTags)) return thinkEnd;
    if (has(bracketThinkTags)) return bracketThinkEnd;
    return std::nullopt;
}

template <typename Family>
CatalogueModel<Family> CatalogueModel<Family>::fromJSON(const JSON& value) {
    return fromRawValue(readString(value));
}

template <typename Family>
std::vector<CatalogueModel<Family>> CatalogueModel<Family>::supportedCases(
    bool systemModelAvailable) requires std::same_as<Family, LocalFamily> {
    std::vector<CatalogueModel> models(Family::offered.begin(), Family::offered.end());
    // Constrained to the local family; the guard keeps other families' explicit instantiations compiling.
    if constexpr (std::same_as<Family, LocalFamily>) {
        if (systemModelAvailable) models.emplace_back(Local::foundationModel);
    }
    return models;
}

template class CatalogueModel<OpenAIFamily>;
template class CatalogueModel<ClaudeFamily>;
template class CatalogueModel<GeminiFamily>;
template class CatalogueModel<MistralFamily>;
template class CatalogueModel<PerplexityFamily>;
template class CatalogueModel<LocalFamily>;

// MARK: - The maker's proxy

namespace {

struct VelmoraPrefix {
    VelmoraModel::Case family;
    std::string_view prefix;
};
// In the order reading tries them.
constexpr std::array<VelmoraPrefix, 5> velmoraPrefixes{{
    {VelmoraModel::Case::openAI, "openai:"},
    {VelmoraModel::Case::claude, "claude:"},
    {VelmoraModel::Case::perplexity, "perplexity:"},
    {VelmoraModel::Case::gemini, "gemini:"},
    {VelmoraModel::Case::mistral, "mistral:"},
}};

std::string_view prefixOf(VelmoraModel::Case family) {
    for (const auto& entry : velmoraPrefixes)
        if (entry.family == family) return entry.prefix;
    return {};
}

template <typename Model>
std::optional<VelmoraModel> namedModel(std::string_view identifier) {
    if (auto model = Model::supportedModel(identifier)) return VelmoraModel(std::move(*model));
    return std::nullopt;
}

}  // namespace

VelmoraModel VelmoraModel::fromRawValue(std::string_view identifier) {
    for (const auto& [family, prefix] : velmoraPrefixes) {
        if (!identifier.starts_with(prefix)) continue;
        const std::string_view rest = identifier.substr(prefix.size());
        std::optional<VelmoraModel> model;
        switch (family) {
            case Case::openAI: model = namedModel<OpenAIModel>(rest); break;
            case Case::claude: model = namedModel<ClaudeModel>(rest); break;
            case Case::perplexity: model = namedModel<PerplexityModel>(rest); break;
            case Case::gemini: model = namedModel<GeminiModel>(rest); break;
            case Case::mistral: model = namedModel<MistralModel>(rest); break;
            case Case::unsupported: break;
        }
        if (model) return std::move(*model);
    }
    return unsupported(std::string(identifier));
}

std::vector<VelmoraModel> VelmoraModel::supportedCases() {
    std::vector<VelmoraModel> models;
    for (const auto& model : OpenAIModel::supportedCases()) models.emplace_back(model);
    for (const auto& model : ClaudeModel::supportedCases()) models.emplace_back(model);
    for (const auto& model : PerplexityModel::supportedCases()) models.emplace_back(model);
    for (const auto& model : GeminiModel::supportedCases()) models.emplace_back(model);
    for (const auto& model : MistralModel::supportedCases()) models.emplace_back(model);
    return models;
}

std::string VelmoraModel::rawValue() const {
    if (const auto* text = std::get_if<std::string>(&value_)) return *text;
    return std::visit(
        [&](const auto& model) -> std::string {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return model;
            else
                return std::string(prefixOf(modelCase())) + std::string(model.rawValue());
        },
        value_);
}

std::vector<UTType> VelmoraModel::supportedImageUTTypes() const {
    return std::visit(
        [](const auto& model) -> std::vector<UTType> {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return {};
            else
                return model.supportedImageUTTypes();
        },
        value_);
}

bool VelmoraModel::supportsStreaming() const noexcept {
    return std::visit(
        [](const auto& model) {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return false;
            else
                return model.supportsStreaming();
        },
        value_);
}

bool VelmoraModel::supportsToolCalling() const noexcept {
    switch (modelCase()) {
        case Case::claude:
        case Case::openAI: return true;
        case Case::gemini: return std::get<GeminiModel>(value_).isNamed();
        case Case::mistral: return std::get<MistralModel>(value_).isNamed();
        case Case::perplexity:
        case Case::unsupported: return false;
    }
    return false;
}

bool VelmoraModel::supportsSearch() const noexcept {
    const auto* model = std::get_if<PerplexityModel>(&value_);
    return model && model->isNamed();
}

std::optional<std::string_view> VelmoraModel::reasoningStartDelimiter() const noexcept {
    return std::visit(
        [](const auto& model) -> std::optional<std::string_view> {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return std::nullopt;
            else
                return model.reasoningStartDelimiter();
        },
        value_);
}

std::optional<std::string_view> VelmoraModel::reasoningEndDelimiter() const noexcept {
    return std::visit(
        [](const auto& model) -> std::optional<std::string_view> {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return std::nullopt;
            else
                return model.reasoningEndDelimiter();
        },
        value_);
}

bool VelmoraModel::isLeastExpensive() const noexcept {
    return std::visit(
        [](const auto& model) {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return false;
            else
                return model.isLeastExpensive();
        },
        value_);
}

bool VelmoraModel::hasMaximumContextLimit() const noexcept {
    return std::visit(
        [](const auto& model) {
            if constexpr (std::same_as<std::decay_t<decltype(model)>, std::string>)
                return false;
            else
                return model.hasMaximumContextLimit();
        },
        value_);
}

VelmoraModel VelmoraModel::fromJSON(const JSON& value) {
    return fromRawValue(readString(value));
}

std::size_t VelmoraModel::hash() const noexcept {
    return std::hash<std::string>()(rawValue());
}

// MARK: - Ollama

OllamaModel::OllamaModel(std::string name, std::vector<std::string> capabilities)
    : name_(std::move(name)), capabilities_(sorted(std::move(capabilities))) {}

OllamaModel OllamaModel::fromRawValue(std::string_view identifier) {
    const std::size_t separator = identifier.rfind('~');
    if (separator == std::string_view::npos) return OllamaModel(std::string(identifier));
    std::string name(identifier.substr(0, separator));
    auto metadata = decodedMetadata(identifier.substr(separator + 1));
    auto capabilities = metadata ? stringArray(&*metadata) : std::nullopt;
    return OllamaModel(std::move(name), capabilities.value_or(std::vector<std::string>{}));
}

std::string OllamaModel::id() const {
    if (capabilities_.empty()) return name_;
    JSON::Array elements(capabilities_.begin(), capabilities_.end());
    return name_ + "~" + encodedMetadata(JSON::array(std::move(elements)));
}

bool OllamaModel::isCloud() const {
    for (char separator : {':', '-'}) {
        const std::size_t position = name_.rfind(separator);
        if (position != std::string::npos && name_.find("cloud", position + 1) != std::string::npos) return true;
    }
    return false;
}

std::string OllamaModel::displayName() const {
    std::string name = name_;
    replaceAll(name, ":cloud", "");
    replaceAll(name, "-cloud", "");
    std::replace(name.begin(), name.end(), ':', ' ');
    return capitalized(name);
}

std::vector<UTType> OllamaModel::supportedImageUTTypes() const {
    return imageTypesForCapabilities(capabilities_);
}

bool OllamaModel::supportsToolCalling() const {
    return contains(capabilities_, "tools");
}

OllamaModel OllamaModel::fromJSON(const JSON& value) {
    return fromRawValue(readString(value));
}

std::size_t OllamaModel::hash() const noexcept {
    return std::hash<std::string>()(id());
}

// MARK: - LM Studio

JSON LMStudioModel::Metadata::toJSON() const {
    JSON::Array elements(capabilities.begin(), capabilities.end());
    return JSON::dictionary({{"capabilities", JSON::array(std::move(elements))}, {"displayName", displayName}});
}

LMStudioModel::Metadata LMStudioModel::Metadata::fromJSON(const JSON& value) {
    JSONReader reader(value);
    auto displayName = reader.decode<std::string>("displayName");
    return {std::move(displayName), reader.decode<std::vector<std::string>>("capabilities")};
}

LMStudioModel::LMStudioModel(std::string key) : key_(key), displayName_(std::move(key)) {}

LMStudioModel::LMStudioModel(std::string key, std::string displayName, std::vector<std::string> capabilities)
    : key_(std::move(key)), displayName_(std::move(displayName)), capabilities_(sorted(std::move(capabilities))) {}

LMStudioModel LMStudioModel::fromRawValue(std::string_view identifier) {
    const std::size_t separator = identifier.rfind('~');
    if (separator == std::string_view::npos) return LMStudioModel(std::string(identifier));
    std::string key(identifier.substr(0, separator));
    if (auto metadata = decodedMetadata(identifier.substr(separator + 1))) {
        try {
            Metadata read = Metadata::fromJSON(*metadata);
            return LMStudioModel(std::move(key), std::move(read.displayName), std::move(read.capabilities));
        } catch (const Error&) {
        }
    }
    return LMStudioModel(std::move(key));
}

std::string LMStudioModel::id() const {
    if (displayName_ == key_ && capabilities_.empty()) return key_;
    return key_ + "~" + encodedMetadata(Metadata{displayName_, capabilities_}.toJSON());
}

std::vector<UTType> LMStudioModel::supportedImageUTTypes() const {
    return imageTypesForCapabilities(capabilities_);
}

bool LMStudioModel::supportsToolCalling() const {
    return contains(capabilities_, "tools");
}

LMStudioModel LMStudioModel::fromJSON(const JSON& value) {
    return fromRawValue(readString(value));
}

std::size_t LMStudioModel::hash() const noexcept {
    return std::hash<std::string>()(id());
}

}  // namespace quoril::Models
