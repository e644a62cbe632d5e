#pragma once

#include "Platform/Async/Task.hpp"
#include "Synchronized/Locked.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quoril::ApplicationClient {

// Lets several callers keep the display awake at once: the system flag is set on the first disable and
// cleared on the matching last enable. An enable with nobody counted clears it again.
class IdleTimerManager {
public:
    struct State {
        std::int64_t refCount = 0;
    };

    explicit IdleTimerManager(std::function<Task<void>(bool)> setActualTimer);

    Task<void> setIdleTimerDisabled(bool disabled);
    std::int64_t refCount() const;

private:
    Locked<State> state_{State{}};
    std::function<Task<void>(bool)> setActualTimer_;
};

// The system's flag on Linux: a screen-saver inhibition over the session bus (org.freedesktop.ScreenSaver),
// held while disabled. Without that service the flag changes nothing.
std::function<Task<void>(bool)> screenSaverInhibitor(std::string applicationName);

}  // namespace quoril::ApplicationClient
