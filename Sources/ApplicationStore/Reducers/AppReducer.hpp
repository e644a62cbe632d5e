#pragma once

#include "ApplicationStore/Actions/iOSAppAction.hpp"

namespace quoril::ApplicationStore {

struct iOSAppState;

// One action's transition of the main application's window state, then one more on `changeCount` (wrapping)
// and the debug log line. Returns false when the transition left the state exactly as it was, counter
// included (`didStopVoiceRecording` without a recording toast on screen).
bool reduce(iOSAppState& state, const iOSAppAction& action) noexcept;

}  // namespace quoril::ApplicationStore
