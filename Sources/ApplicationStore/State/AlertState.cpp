#include "ApplicationStore/State/AlertState.hpp"

#include "ApplicationStore/Helpers/Presentation.hpp"
#include "Localization/Localization.hpp"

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

}  // namespace quoril::ApplicationStore
