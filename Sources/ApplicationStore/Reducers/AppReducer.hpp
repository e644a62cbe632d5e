#pragma once

#include "ApplicationStore/Actions/iOSAppAction.hpp"

#include <functional>
#include <string>

namespace quoril::ApplicationStore {

struct iOSAppState;

// One action's transition of the main application's window state, then one more on `changeCount` (wrapping)
// and the debug log line. Returns false when the transition left the state exactly as it was, counter
// included (`didStopVoiceRecording` without a recording toast on screen).
bool reduce(iOSAppState& state, const iOSAppAction& action) noexcept;

// The reducers' debug line "reducer: action=<public> newState=<private>"; the texts are made only when debug
// messages are written at all.
void logReduction(const std::function<std::string()>& actionText, const std::function<std::string()>& stateText);

}  // namespace quoril::ApplicationStore
