#pragma once

#include "JSON/JSON.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The models that answer smart-document turns: the enumerated cloud families, the on-device models, the
// maker's proxy (a family plus one of its models) and the open-ended models of a local Ollama or LM Studio
// server. Each is read from and written as its identifier text; an identifier that this version does not
// list is kept as `unsupported` and written back unchanged. SmartDocument::Provider names them as its own
// nested types.
namespace quoril::Models {

using UTTypeExtensions::UTType;

// Facts of a named model, as flags of a catalogue row.
enum ModelTrait : unsigned {
    leastExpensive = 1u << 0,
    maximumContext = 1u << 1,
    reasoningSummaries = 1u << 2,
    images = 1u << 3,
    toolCalling = 1u << 4,
    thinkTags = 1u << 5,         // "<think>\n" ... "</think>\n"
    bracketThinkTags = 1u << 6,  // "[THINK]\n" ... "[/THINK]\n"
};

template <typename Case>
struct ModelRow {
    Case modelCase;
    std::string_view identifier;
    std::string_view alsoReadAs;  // empty when the model has no second identifier
    unsigned traits = 0;
    // On-device models only: GiB of memory and bytes on disk.
    std::int64_t memoryGiB = 0;
    std::int64_t byteSizeOnDisk = 0;
};

struct OpenAIFamily;
struct ClaudeFamily;
struct GeminiFamily;
struct MistralFamily;
struct PerplexityFamily;
struct LocalFamily;

// One enumerated family: a named case of the family's table, or `unsupported` holding the identifier read.
// Equality and hashing go by the identifier.
template <typename Family>
class CatalogueModel {
public:
    using Case = typename Family::Case;
    using Row = ModelRow<Case>;

    CatalogueModel(Case named) : row_(&Family::row(named)) {}
    static CatalogueModel unsupported(std::string identifier) { return CatalogueModel(std::move(identifier)); }

    // The named case of the identifier or of its second identifier (exact, case-sensitive), else unsupported.
    static CatalogueModel fromRawValue(std::string_view identifier) {
        if (const Row* row = Family::find(identifier)) return CatalogueModel(row->modelCase);
        return unsupported(std::string(identifier));
    }
    // As reading, but none for an identifier the family does not list.
    static std::optional<CatalogueModel> supportedModel(std::string_view identifier) {
        if (const Row* row = Family::find(identifier)) return CatalogueModel(row->modelCase);
        return std::nullopt;
    }
    // The models offered for selection, in order.
    static std::vector<CatalogueModel> supportedCases() requires(!std::same_as<Family, LocalFamily>) {
        return {Family::offered.begin(), Family::offered.end()};
    }

    bool isNamed() const noexcept { return row_ != nullptr; }
    std::optional<Case> namedCase() const noexcept { return row_ ? std::optional(row_->modelCase) : std::nullopt; }
    std::string_view rawValue() const noexcept { return row_ ? row_->identifier : std::string_view(unsupported_); }
    std::string_view id() const noexcept { return rawValue(); }

    std::vector<UTType> supportedImageUTTypes() const { return Family::imageTypes(row_); }
    bool supportsImageProcessing() const { return !supportedImageUTTypes().empty(); }
    bool isReasoning() const noexcept { return reasoningStartDelimiter().has_value(); }
    std::optional<std::string_view> reasoningStartDelimiter() const noexcept;
    std::optional<std::string_view> reasoningEndDelimiter() const noexcept;
    bool isLeastExpensive() const noexcept { return has(leastExpensive); }
    bool hasMaximumContextLimit() const noexcept {
        if constexpr (Family::everyNamedModelHasMaximumContext) return isNamed();
        return has(maximumContext);
    }

    // Cloud families: every named model streams.
    bool supportsStreaming() const noexcept requires(!std::same_as<Family, LocalFamily>) { return isNamed(); }
    bool supportsResponsesAPI() const noexcept requires std::same_as<Family, OpenAIFamily> { return isNamed(); }
    bool supportsReasoningSummaries() const noexcept requires std::same_as<Family, OpenAIFamily> {
        return has(reasoningSummaries);
    }
    bool supportsThoughtSummaries() const noexcept requires std::same_as<Family, GeminiFamily> { return isNamed(); }
    static CatalogueModel modelWithMaximumContextLimit() requires(Family::hasModelWithMaximumContextLimit) {
        return CatalogueModel(Family::moreContextModel);
    }

    // On-device models.
    bool supportsToolCalling() const noexcept requires std::same_as<Family, LocalFamily> { return has(toolCalling); }
    // Bytes; the unlisted model asks for more than any machine has (the largest 64-bit value minus one).
    std::int64_t requiredMemory() const noexcept requires std::same_as<Family, LocalFamily> {
        return row_ ? row_->memoryGiB * (std::int64_t{1} << 30) : INT64_MAX - 1;
    }
    std::int64_t byteSizeOnDisk() const noexcept requires std::same_as<Family, LocalFamily> {
        return row_ ? row_->byteSizeOnDisk : 0;
    }
    // Member templates from here on: an explicit instantiation for another family must not touch their bodies.
    template <typename F = Family>
    requires std::same_as<F, LocalFamily> std::int64_t requiredAvailableBytesOnDisk() const noexcept {
        return 2 * byteSizeOnDisk();
    }
    // The models offered for selection; the system's built-in model last, and only when the system offers one.
    static std::vector<CatalogueModel> supportedCases(
        bool systemModelAvailable) requires std::same_as<Family, LocalFamily>;
    template <typename F = Family>
    requires std::same_as<F, LocalFamily>
    static std::vector<CatalogueModel> supportedCases() { return supportedCases(F::systemModelAvailable()); }
    template <typename F = Family>
    requires std::same_as<F, LocalFamily>
    static std::vector<CatalogueModel> deprecatedCases() { return {F::deprecated.begin(), F::deprecated.end()}; }

    // One JSON string, the identifier; anything else fails with the decoder's type mismatch.
    JSON toJSON() const { return JSON(rawValue()); }
    static CatalogueModel fromJSON(const JSON& value);

    friend bool operator==(const CatalogueModel& left, const CatalogueModel& right) noexcept {
        return left.rawValue() == right.rawValue();
    }
    std::size_t hash() const noexcept { return std::hash<std::string_view>()(rawValue()); }

    // The model's catalogue row; none for unsupported.
    const Row* row() const noexcept { return row_; }

private:
    explicit CatalogueModel(std::string identifier) : unsupported_(std::move(identifier)) {}
    bool has(ModelTrait trait) const noexcept { return row_ && (row_->traits & trait); }

    const Row* row_ = nullptr;
    std::string unsupported_;
};

// The family tables live in the source file; these declare their cases.
struct OpenAIFamily {
    enum class Case {
        gpt4o,
        gpt4oMini,
        gpt4p1,
        gpt4p1Nano,
        gpt4p1Mini,
        gpt5,
        gpt5Mini,
        gpt5Nano,
        gpt5p1,
        gpt5p4Mini,
        gpt5p4Nano,
        gpt5p4,
        gpt5p2,
        o3,
        o4Mini
    };
    static constexpr bool everyNamedModelHasMaximumContext = false;
    static constexpr bool hasModelWithMaximumContextLimit = true;
    static constexpr Case moreContextModel = Case::gpt5p4Nano;
    static const std::array<Case, 4> offered;
    static const ModelRow<Case>& row(Case model);
    static const ModelRow<Case>* find(std::string_view identifier);
    static std::vector<UTType> imageTypes(const ModelRow<Case>* row);
};

struct ClaudeFamily {
    enum class Case {
        haiku3,
        haiku3p5,
        haiku4p5,
        opus4,
        opus4p1,
        opus4p5,
        opus4p6,
        sonnet3p5,
        sonnet3p7,
        sonnet4,
        sonnet4p5,
        sonnet4p6
    };
    static constexpr bool everyNamedModelHasMaximumContext = true;
    static constexpr bool hasModelWithMaximumContextLimit = false;
    // The model that replaces an unlisted one when more context is wanted.
    static constexpr Case moreContextModel = Case::haiku3;
    static const std::array<Case, 3> offered;
    static const ModelRow<Case>& row(Case model);
    static const ModelRow<Case>* find(std::string_view identifier);
    static std::vector<UTType> imageTypes(const ModelRow<Case>* row);
};

struct GeminiFamily {
    enum class Case {
        gemini2_5FlashLite,
        gemini2_5Flash,
        gemini2_5Pro,
        gemini3Flash,
        gemini3ProPreview,
        gemini3p1FlashLite,
        gemini3p1ProPreview
    };
    static constexpr bool everyNamedModelHasMaximumContext = false;
    static constexpr bool hasModelWithMaximumContextLimit = true;
    static constexpr Case moreContextModel = Case::gemini3p1ProPreview;
    static const std::array<Case, 3> offered;
    static const ModelRow<Case>& row(Case model);
    static const ModelRow<Case>* find(std::string_view identifier);
    static std::vector<UTType> imageTypes(const ModelRow<Case>* row);
};

struct MistralFamily {
    enum class Case { mistralSmall2, mistralMedium3, mistralLarge3, magistralMedium };
    static constexpr bool everyNamedModelHasMaximumContext = false;
    static constexpr bool hasModelWithMaximumContextLimit = true;
    static constexpr Case moreContextModel = Case::magistralMedium;
    static const std::array<Case, 4> offered;
    static const ModelRow<Case>& row(Case model);
    static const ModelRow<Case>* find(std::string_view identifier);
    static std::vector<UTType> imageTypes(const ModelRow<Case>* row);
};

struct PerplexityFamily {
    enum class Case { sonar, sonarPro, sonarReasoning, sonarReasoningPro };
    static constexpr bool everyNamedModelHasMaximumContext = false;
    static constexpr bool hasModelWithMaximumContextLimit = true;
    static constexpr Case moreContextModel = Case::sonarPro;
    static const std::array<Case, 3> offered;
    static const ModelRow<Case>& row(Case model);
    static const ModelRow<Case>* find(std::string_view identifier);
    static std::vector<UTType> imageTypes(const ModelRow<Case>* row);
};

struct LocalFamily {
    enum class Case {
        devstral2_24B,
        foundationModel,
        gemma3_1B,
        gemma3_4B,
        gemma3_12B,
        gemma4_12B,
        gptOSS,
        lfm2_8B_A1B,
        ministral_14B,
        nemotron3Nano_30B,
        qwen3__1_7B,
        qwen3_4B,
        qwen3_8B,
        qwen3VL_2B_Instruct,
        qwen3VL_2B_Thinking,
        qwen3VL_4B_Instruct,
        qwen3VL_4B_Thinking,
        qwen3_5__2B,
        qwen3_5__4B,
        qwen3_5__9B,
        qwen3_5__27B,
        qwen3_5MoE_35B
    };
    static constexpr bool everyNamedModelHasMaximumContext = true;
    static constexpr bool hasModelWithMaximumContextLimit = false;
    static constexpr Case moreContextModel = Case::qwen3__1_7B;
    // Without the system's built-in model, which is offered last when the system has one.
    static const std::array<Case, 11> offered;
    static const std::array<Case, 10> deprecated;
    static const ModelRow<Case>& row(Case model);
    static const ModelRow<Case>* find(std::string_view identifier);
    static std::vector<UTType> imageTypes(const ModelRow<Case>* row);
    // Whether the operating system offers a built-in language model; Linux has none.
    static bool systemModelAvailable() noexcept { return false; }
};

using OpenAIModel = CatalogueModel<OpenAIFamily>;
using ClaudeModel = CatalogueModel<ClaudeFamily>;
using GeminiModel = CatalogueModel<GeminiFamily>;
using MistralModel = CatalogueModel<MistralFamily>;
using PerplexityModel = CatalogueModel<PerplexityFamily>;
using LocalModel = CatalogueModel<LocalFamily>;

extern template class CatalogueModel<OpenAIFamily>;
extern template class CatalogueModel<ClaudeFamily>;
extern template class CatalogueModel<GeminiFamily>;
extern template class CatalogueModel<MistralFamily>;
extern template class CatalogueModel<PerplexityFamily>;
extern template class CatalogueModel<LocalFamily>;

// The maker's proxy: a cloud family and one of its models, written "<family>:<model>".
class VelmoraModel {
public:
    using Value = std::variant<ClaudeModel, GeminiModel, MistralModel, OpenAIModel, PerplexityModel, std::string>;
    enum class Case { claude, gemini, mistral, openAI, perplexity, unsupported };

    VelmoraModel(ClaudeModel model) : value_(std::move(model)) {}
    VelmoraModel(GeminiModel model) : value_(std::move(model)) {}
    VelmoraModel(MistralModel model) : value_(std::move(model)) {}
    VelmoraModel(OpenAIModel model) : value_(std::move(model)) {}
    VelmoraModel(PerplexityModel model) : value_(std::move(model)) {}
    static VelmoraModel unsupported(std::string identifier) { return VelmoraModel(Value(std::move(identifier))); }

    // Tries "openai:", "claude:", "perplexity:", "gemini:", "mistral:"; the first prefix whose rest names a
    // model of that family wins; otherwise unsupported holding the whole text.
    static VelmoraModel fromRawValue(std::string_view identifier);
    static std::vector<VelmoraModel> supportedCases();
    static VelmoraModel modelWithMaximumContextLimit() { return OpenAIModel(OpenAIFamily::Case::gpt5p4Nano); }

    Case modelCase() const noexcept { return static_cast<Case>(value_.index()); }
    const Value& value() const noexcept { return value_; }
    std::string rawValue() const;

    // The inner family's facts; unsupported has none of them.
    std::vector<UTType> supportedImageUTTypes() const;
    bool supportsImageProcessing() const { return !supportedImageUTTypes().empty(); }
    bool supportsStreaming() const noexcept;
    // Claude and OpenAI models always, Gemini and Mistral models when named, Perplexity never.
    bool supportsToolCalling() const noexcept;
    bool supportsSearch() const noexcept;
    bool isReasoning() const noexcept { return reasoningStartDelimiter().has_value(); }
    std::optional<std::string_view> reasoningStartDelimiter() const noexcept;
    std::optional<std::string_view> reasoningEndDelimiter() const noexcept;
    bool isLeastExpensive() const noexcept;
    bool hasMaximumContextLimit() const noexcept;

    JSON toJSON() const { return JSON(rawValue()); }
    static VelmoraModel fromJSON(const JSON& value);

    friend bool operator==(const VelmoraModel& left, const VelmoraModel& right) {
        return left.rawValue() == right.rawValue();
    }
    std::size_t hash() const noexcept;

private:
    explicit VelmoraModel(Value value) : value_(std::move(value)) {}

    Value value_;
};

// A model of the user's Ollama server, with the capabilities the server reported (kept sorted).
class OllamaModel {
public:
    explicit OllamaModel(std::string name, std::vector<std::string> capabilities = {});

    // Splits at the last "~"; metadata that does not decode gives no capabilities.
    static OllamaModel fromRawValue(std::string_view identifier);

    const std::string& name() const noexcept { return name_; }
    const std::vector<std::string>& capabilities() const noexcept { return capabilities_; }
    // The name alone, or the name, "~" and the base64url text of the capabilities' JSON array.
    std::string id() const;
    std::string rawValue() const { return id(); }

    bool isCloud() const;
    std::string displayName() const;
    std::vector<UTType> supportedImageUTTypes() const;
    bool supportsImageProcessing() const { return !supportedImageUTTypes().empty(); }
    bool supportsToolCalling() const;
    bool isReasoning() const noexcept { return false; }

    JSON toJSON() const { return JSON(id()); }
    static OllamaModel fromJSON(const JSON& value);

    friend bool operator==(const OllamaModel& left, const OllamaModel& right) { return left.id() == right.id(); }
    std::size_t hash() const noexcept;

private:
    std::string name_;
    std::vector<std::string> capabilities_;
};

// A model of the user's LM Studio server: its key, shown name and reported capabilities (kept sorted).
class LMStudioModel {
public:
    struct Metadata {
        std::string displayName;
        std::vector<std::string> capabilities;

        JSON toJSON() const;
        static Metadata fromJSON(const JSON& value);
        friend bool operator==(const Metadata&, const Metadata&) = default;
    };

    explicit LMStudioModel(std::string key);
    LMStudioModel(std::string key, std::string displayName, std::vector<std::string> capabilities);

    static LMStudioModel fromRawValue(std::string_view identifier);

    const std::string& key() const noexcept { return key_; }
    const std::string& displayName() const noexcept { return displayName_; }
    const std::vector<std::string>& capabilities() const noexcept { return capabilities_; }
    // The key alone when the display name is the key and there are no capabilities; otherwise the key, "~"
    // and the base64url text of the metadata's JSON.
    std::string id() const;
    std::string rawValue() const { return id(); }

    std::vector<UTType> supportedImageUTTypes() const;
    bool supportsImageProcessing() const { return !supportedImageUTTypes().empty(); }
    bool supportsToolCalling() const;
    bool isReasoning() const noexcept { return false; }

    JSON toJSON() const { return JSON(id()); }
    static LMStudioModel fromJSON(const JSON& value);

    friend bool operator==(const LMStudioModel& left, const LMStudioModel& right) { return left.id() == right.id(); }
    std::size_t hash() const noexcept;

private:
    std::string key_;
    std::string displayName_;
    std::vector<std::string> capabilities_;
};

}  // namespace quoril::Models
