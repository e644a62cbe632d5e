#include "ApplicationStore/Helpers/SystemPrompts.hpp"

#include "Localization/Localization.hpp"

#include <chrono>

namespace quoril::ApplicationStore::SystemPrompts {

namespace {

using Provider = Models::SmartDocument::Provider;
using Local = Models::LocalFamily::Case;

// The on-device models large enough for the full instructions.
bool isLargeLocalModel(const Models::LocalModel& model) {
    const auto named = model.namedCase();
    if (!named) return false;
    switch (*named) {
        case Local::devstral2_24B:
        case Local::gemma3_12B:
        case Local::gemma4_12B:
        case Local::gptOSS:
        case Local::ministral_14B:
        case Local::nemotron3Nano_30B:
        case Local::qwen3_5__27B:
        case Local::qwen3_5MoE_35B: return true;
        case Local::foundationModel:
        case Local::gemma3_1B:
        case Local::gemma3_4B:
        case Local::lfm2_8B_A1B:
        case Local::qwen3__1_7B:
        case Local::qwen3_4B:
        case Local::qwen3_8B:
        case Local::qwen3VL_2B_Instruct:
        case Local::qwen3VL_2B_Thinking:
        case Local::qwen3VL_4B_Instruct:
        case Local::qwen3VL_4B_Thinking:
        case Local::qwen3_5__2B:
        case Local::qwen3_5__4B:
        case Local::qwen3_5__9B: return false;
    }
    return false;
}

bool usesLocalInstructions(const Provider& provider) {
    const Provider* current = &provider;
    // A model on another Mac is judged by the model it runs, through any depth of wrapping.
    while (const auto* remote = std::get_if<Provider::Remote>(&current->value())) current = remote->provider.get();
    const auto* local = std::get_if<Provider::LocalModel>(&current->value());
    return local && !isLargeLocalModel(*local);
}

}  // namespace

std::string assistantPrompt(const std::optional<std::string>& customPrompt, const Provider& provider,
                            const Formatter& formatter) {
    if (customPrompt) return *customPrompt;
    return defaultInstructions(provider, formatter);
}

std::string defaultInstructions(const Provider& provider, const Formatter& formatter) {
    return defaultInstructions(
        provider, formatter, std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

std::string defaultInstructions(const Provider& provider, const Formatter& formatter, Date now) {
    const auto date = formatter.aiProviderDate(now);
    return Localization::localized(usesLocalInstructions(provider) ? "ai_assistant_local_default_instructions_%@"
                                                                   : "ai_assistant_default_instructions_%@",
                                   {date});
}

}  // namespace quoril::ApplicationStore::SystemPrompts
