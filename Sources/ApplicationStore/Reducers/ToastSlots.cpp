#include "ApplicationStore/Reducers/ToastSlots.hpp"

#include "Localization/Localization.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quoril::ApplicationStore {

namespace {

bool isConnectivity(const Toast& toast) {
    return std::holds_alternative<Toast::Kind::ConnectivityStatus>(toast.kind.value());
}

// The text without leading and trailing Unicode white space (line breaks, U+0085, U+00A0, U+3000 included).
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 character;
        U8_NEXT(bytes, next, length, character);
        if (character < 0 || !u_isUWhiteSpace(character)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 character;
        U8_PREV(bytes, 0, previous, character);
        if (character < 0 || !u_isUWhiteSpace(character)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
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
    const auto text = trimmed(message);
    return Toast(text.empty() ? Localization::localized("ai_request_error") : std::string(text));
}

}  // namespace quoril::ApplicationStore
