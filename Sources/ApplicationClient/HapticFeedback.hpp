#pragma once

#include <variant>

namespace quoril::ApplicationClient {

// A kind of haptic feedback. Linux desktops have no haptic engine: the client's operations take these and do
// nothing with them.
struct HapticFeedback {
    enum class Kind { impact, notification, selection };
    enum class Intensity { light, medium, heavy, soft, rigid };
    enum class NotificationType { success, warning, error };

    Kind kind = Kind::selection;
    Intensity intensity = Intensity::light;                  // for impact
    NotificationType notificationType = NotificationType::success;  // for notification

    static HapticFeedback impact(Intensity intensity) { return {Kind::impact, intensity, {}}; }
    static HapticFeedback notification(NotificationType type) { return {Kind::notification, {}, type}; }
    static HapticFeedback selection() { return {}; }

    friend bool operator==(const HapticFeedback&, const HapticFeedback&) = default;
};

}  // namespace quoril::ApplicationClient
