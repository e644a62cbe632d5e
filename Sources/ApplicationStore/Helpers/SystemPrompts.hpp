#pragma once

#include "ApplicationStore/Helpers/Formatter.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

#include <optional>
#include <string>

// The system prompt that starts every AI conversation.
namespace quoril::ApplicationStore::SystemPrompts {

// The custom prompt as it stands (an empty one too), else the default instructions for the provider.
std::string assistantPrompt(const std::optional<std::string>& customPrompt,
                            const Models::SmartDocument::Provider& provider, const Formatter& formatter);

// The full instructions for cloud providers, model servers and the large on-device models, the short local
// ones for the small on-device models; a model on another Mac as the model it runs. Both carry the date of
// the call.
std::string defaultInstructions(const Models::SmartDocument::Provider& provider, const Formatter& formatter);
// The same at a given moment.
std::string defaultInstructions(const Models::SmartDocument::Provider& provider, const Formatter& formatter, Date now);

}  // namespace quoril::ApplicationStore::SystemPrompts
