#include "AI/ModelNames.hpp"

#include "Localization/Localization.hpp"

#include <variant>

namespace quoril::AI {

namespace {

template <typename Model>
std::string nameByKey(const Model& model) {
    auto key = localizationKey(model);
    if (key.empty()) return std::string(model.rawValue());
    return Localization::localized(key);
}

}  // namespace

std::string_view localizationKey(const Models::OpenAIModel& model) {
    using Case = Models::OpenAIFamily::Case;
    auto named = model.namedCase();
    if (!named) return {};
    switch (*named) {
        case Case::gpt4o: return "open_ai_gpt4o_model_name";
        case Case::gpt4oMini: return "open_ai_gpt4o_mini_model_name";
        case Case::gpt4p1: return "open_ai_gpt4p1_model_name";
        case Case::gpt4p1Nano: return "open_ai_gpt4p1_nano_model_name";
        case Case::gpt4p1Mini: return "open_ai_gpt4p1_mini_model_name";
        case Case::gpt5: return "open_ai_gpt5_model_name";
        case Case::gpt5Mini: return "open_ai_gpt5_mini_model_name";
        case Case::gpt5Nano: return "open_ai_gpt5_nano_model_name";
        case Case::gpt5p1: return "open_ai_gpt5p1_model_name";
        case Case::gpt5p4Mini: return "open_ai_gpt5p4_mini_model_name";
        case Case::gpt5p4Nano: return "open_ai_gpt5p4_nano_model_name";
        case Case::gpt5p4: return "open_ai_gpt5p4_model_name";
        case Case::gpt5p2: return "open_ai_gpt5p2_model_name";
        case Case::o3: return "open_ai_o3_model_name";
        case Case::o4Mini: return "open_ai_o4_mini_model_name";
    }
    return {};
}

std::string_view localizationKey(const Models::ClaudeModel& model) {
    using Case = Models::ClaudeFamily::Case;
    auto named = model.namedCase();
    if (!named) return {};
    switch (*named) {
        case Case::haiku3: return "claude_haiku_3_model_name";
        case Case::haiku3p5: return "claude_haiku_3p5_model_name";
        case Case::haiku4p5: return "claude_haiku_4p5_model_name";
        case Case::opus4: return "claude_opus_4_model_name";
        case Case::opus4p1: return "claude_opus_4p1_model_name";
        case Case::opus4p5: return "claude_opus_4p5_model_name";
        case Case::opus4p6: return "claude_opus_4p6_model_name";
        case Case::sonnet3p5: return "claude_sonnet_3p5_model_name";
        case Case::sonnet3p7: return "claude_sonnet_3p7_model_name";
        case Case::sonnet4: return "claude_sonnet_4_model_name";
        case Case::sonnet4p5: return "claude_sonnet_4p5_model_name";
        case Case::sonnet4p6: return "claude_sonnet_4p6_model_name";
    }
    return {};
}

std::string_view localizationKey(const Models::GeminiModel& model) {
    using Case = Models::GeminiFamily::Case;
    auto named = model.namedCase();
    if (!named) return {};
    switch (*named) {
        case Case::gemini2_5FlashLite: return "google_gemini_2_5_flash_lite_model_name";
        case Case::gemini2_5Flash: return "google_gemini_2_5_flash_model_name";
        case Case::gemini2_5Pro: return "google_gemini_2_5_pro_model_name";
        case Case::gemini3Flash: return "google_gemini_3_flash_model_name";
        case Case::gemini3ProPreview: return "google_gemini_3_pro_preview_model_name";
        case Case::gemini3p1FlashLite: return "google_gemini_3p1_flash_lite_model_name";
        case Case::gemini3p1ProPreview: return "google_gemini_3p1_pro_preview_model_name";
    }
    return {};
}

std::string_view localizationKey(const Models::MistralModel& model) {
    using Case = Models::MistralFamily::Case;
    auto named = model.namedCase();
    if (!named) return {};
    switch (*named) {
        case Case::mistralSmall2: return "mistral_small_2_model_name";
        case Case::mistralMedium3: return "mistral_medium_3_model_name";
        case Case::mistralLarge3: return "mistral_large_3_model_name";
        case Case::magistralMedium: return "magistral_medium_model_name";
    }
    return {};
}

std::string_view localizationKey(const Models::PerplexityModel& model) {
    using Case = Models::PerplexityFamily::Case;
    auto named = model.namedCase();
    if (!named) return {};
    switch (*named) {
        case Case::sonar: return "perplexity_sonar_model_name";
        case Case::sonarPro: return "perplexity_sonar_pro_model_name";
        case Case::sonarReasoning: return "perplexity_sonar_reasoning_model_name";
        case Case::sonarReasoningPro: return "perplexity_sonar_reasoning_pro_model_name";
    }
    return {};
}

std::string_view localizationKey(const Models::LocalModel& model) {
    using Case = Models::LocalFamily::Case;
    auto named = model.namedCase();
    if (!named) return {};
    switch (*named) {
        case Case::devstral2_24B: return "local_llm_devstral_2_24b_model_name";
        case Case::foundationModel: return "local_llm_foundation_model_name";
        case Case::gemma3_1B: return "local_llm_gemma_3_1b_model_name";
        case Case::gemma3_4B: return "local_llm_gemma_3_4b_model_name";
        case Case::gemma3_12B: return "local_llm_gemma_3_12b_model_name";
        case Case::gemma4_12B: return "local_llm_gemma_4_12b_model_name";
        case Case::gptOSS: return "local_llm_gpt_oss_model_name";
        case Case::lfm2_8B_A1B: return "local_llm_lfm2_8b_a1b_model_name";
        case Case::ministral_14B: return "local_llm_ministral_14b_model_name";
        case Case::nemotron3Nano_30B: return "local_llm_nemotron_3_nano_30b_model_name";
        case Case::qwen3__1_7B: return "local_llm_qwen_3_1.7b_model_name";
        case Case::qwen3_4B: return "local_llm_qwen_3_4b_model_name";
        case Case::qwen3_8B: return "local_llm_qwen_3_8b_model_name";
        case Case::qwen3VL_2B_Instruct: return "local_llm_qwen_3_vl_2b_instruct_model_name";
        case Case::qwen3VL_2B_Thinking: return "local_llm_qwen_3_vl_2b_thinking_model_name";
        case Case::qwen3VL_4B_Instruct: return "local_llm_qwen_3_vl_4b_instruct_model_name";
        case Case::qwen3VL_4B_Thinking: return "local_llm_qwen_3_vl_4b_thinking_model_name";
        case Case::qwen3_5__2B: return "local_llm_qwen3.5_2b_model_name";
        case Case::qwen3_5__4B: return "local_llm_qwen3.5_4b_model_name";
        case Case::qwen3_5__9B: return "local_llm_qwen3.5_9b_model_name";
        case Case::qwen3_5__27B: return "local_llm_qwen3.5_27b_model_name";
        case Case::qwen3_5MoE_35B: return "local_llm_qwen3.5_moe_35b_model_name";
    }
    return {};
}

std::string localizedName(const Models::OpenAIModel& model) {
    return nameByKey(model);
}
std::string localizedName(const Models::ClaudeModel& model) {
    return nameByKey(model);
}
std::string localizedName(const Models::GeminiModel& model) {
    return nameByKey(model);
}
std::string localizedName(const Models::MistralModel& model) {
    return nameByKey(model);
}
std::string localizedName(const Models::PerplexityModel& model) {
    return nameByKey(model);
}
std::string localizedName(const Models::LocalModel& model) {
    return nameByKey(model);
}

std::string localizedName(const Models::VelmoraModel& model) {
    return std::visit(
        [](const auto& inner) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(inner)>, std::string>) {
                return inner;
            } else {
                return localizedName(inner);
            }
        },
        model.value());
}

std::string modelLocalizedName(const Models::SmartDocument::Provider& provider) {
    using Provider = Models::SmartDocument::Provider;
    return std::visit(
        [](const auto& payload) -> std::string {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Provider::Remote>) {
                return modelLocalizedName(*payload.provider);
            } else if constexpr (std::is_same_v<Payload, JSON>) {
                return Localization::localized("unsupported_ai_service_name");
            } else if constexpr (std::is_same_v<Payload, Models::LMStudioModel> ||
                                 std::is_same_v<Payload, Models::OllamaModel>) {
                return payload.displayName();
            } else {
                return localizedName(payload);
            }
        },
        provider.value());
}

}  // namespace quoril::AI
