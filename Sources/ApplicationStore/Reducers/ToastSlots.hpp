#pragma once

#include "ApplicationStore/State/Toast.hpp"

#include <optional>
#include <string_view>

namespace quoril::ApplicationStore {

// The window's two toast places, the one on screen and the one next in line, and the rules that fill and
// empty them. The window state keeps these fields; its reducer rows call these rules.
struct ToastSlots {
    std::optional<Toast>& shown;
    std::optional<Toast>& queued;
    bool isUserInteracting = false;

    // Shows, queues or drops the toast: it replaces the shown one only when it is more important and the
    // user is not touching the shown one; otherwise it competes for the queue.
    void present(Toast toast);
    // The queued toast (if any) takes the screen and the queue empties.
    void advance();
};

// The toast for a failed AI request: the message without surrounding white space, or the localized
// "ai_request_error" when nothing is left.
Toast aiErrorToast(std::string_view message);

}  // namespace quoril::ApplicationStore
