#include "ApplicationStore/Reducers/ToastSlots.hpp"

#include "Localization/Localization.hpp"
#include "Models/Coding/TextTrimming.hpp"

namespace quoril::ApplicationStore {

namespace {

bool isConnectivity(const Toast& toast) {
    return std::holds_alternative<Toast::Kind::ConnectivityStatus>(toast.kind.value());
}

}  // namespace

void ToastSlots::present(Toast toast) {
    if (!shown) {
        shown = std::move(toast);
        return;
    }
    if (shown->priority < toast.priority && !isUserInteracting) {
        shown = std::move(toast);
        return;
    }
    if (!queued) {
        queued = std::move(toast);
        return;
    }
    if (isConnectivity(toast) && isConnectivity(*queued)) {
        // Two opposite reports cancel out; a repeated one adds nothing.
        if (toast.kind != queued->kind) queued.reset();
        return;
    }
    if (toast.priority < queued->priority) return;
    queued = std::move(toast);
}

void ToastSlots::advance() {
    shown = std::move(queued);
    queued.reset();
}

Toast aiErrorToast(std::string_view message) {
    const auto text = Models::trimmingWhiteSpaceAndNewlines(message);
    return Toast(text.empty() ? Localization::localized("ai_request_error") : std::string(text));
}

}  // namespace quoril::ApplicationStore
