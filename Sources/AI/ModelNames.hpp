#pragma once

#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

#include <string>
#include <string_view>

// The names people read for the models that answer turns. Named models are localized texts; a model this
// version does not know is named by its identifier unchanged.
namespace quoril::AI {

// The localization key of each named model ("open_ai_gpt5_model_name"); empty for an unsupported one.
std::string_view localizationKey(const Models::OpenAIModel& model);
std::string_view localizationKey(const Models::ClaudeModel& model);
std::string_view localizationKey(const Models::GeminiModel& model);
std::string_view localizationKey(const Models::MistralModel& model);
std::string_view localizationKey(const Models::PerplexityModel& model);
std::string_view localizationKey(const Models::LocalModel& model);

std::string localizedName(const Models::OpenAIModel& model);
std::string localizedName(const Models::ClaudeModel& model);
std::string localizedName(const Models::GeminiModel& model);
std::string localizedName(const Models::MistralModel& model);
std::string localizedName(const Models::PerplexityModel& model);
std::string localizedName(const Models::LocalModel& model);
// A model reached through the maker's proxy: its family's name of the model, without a service name.
std::string localizedName(const Models::VelmoraModel& model);

// The model of a provider: remote layers are looked through; unsupported reads "unsupported_ai_service_name".
std::string modelLocalizedName(const Models::SmartDocument::Provider& provider);

}  // namespace quoril::AI
