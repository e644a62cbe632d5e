#include "ApplicationStore/State/AlertState.hpp"

#include "ApplicationStore/Helpers/Presentation.hpp"
#include "Localization/Localization.hpp"
#include "Models/Coding/Hashing.hpp"

namespace quoril::ApplicationStore {

std::string_view AlertAction::description() const noexcept {
    return std::holds_alternative<RetrySmartDocumentUpload>(value_) ? "retrySmartDocumentUpload" : "cancel";
}

AlertState AlertState::retrySmartDocumentUpload(const Models::SmartDocumentUpload& upload,
                                                const Models::SmartDocument::Provider& provider) {
    using Localization::localized;
    AlertState alert;
    // The title names the provider that refused, the message the one proposed instead.
    alert.title =
        localized("smart_document_rate_limit_error_alert_title", {modelLocalizedName(upload.metadata.provider)});
    alert.message = localized("smart_document_rate_limit_error_alert_message", {modelLocalizedName(provider)});
    alert.buttons.push_back({Button::Role::default_, localized("smart_document_rate_limit_error_alert_retry_button"),
                             AlertAction::RetrySmartDocumentUpload{upload, provider}});
    alert.buttons.push_back({Button::Role::cancel, localized("smart_document_rate_limit_error_alert_cancel_button"),
                             AlertAction::Cancel{}});
    return alert;
}

std::size_t AlertAction::hash() const noexcept {
    const auto* retry = std::get_if<RetrySmartDocumentUpload>(&value_);
    if (!retry) return Models::hashFields(value_.index());
    return Models::hashFields(value_.index(), retry->upload, retry->provider);
}

std::size_t AlertState::Button::hash() const noexcept {
    return Models::hashFields(static_cast<int>(role), title, action);
}

std::size_t AlertState::hash() const noexcept {
    return Models::hashFields(title, message, buttons);
}

}  // namespace quoril::ApplicationStore
