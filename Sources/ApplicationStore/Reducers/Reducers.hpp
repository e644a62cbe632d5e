#pragma once

#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/State/ProcessStates.hpp"

namespace quoril::ApplicationStore {

// The main application's reducer: an app action's transition; a share action changes nothing but is counted.
// Another process's state is left exactly as it is.
void reduceAppState(UIState& state, const UIAction& action) noexcept;
// The share and add-to-today extensions' reducer: the share flow's progress from each share action.
void reduceBrevantState(UIState& state, const UIAction& action) noexcept;
// The notification service's and the Spotlight delegate's reducer: nothing changes.
void reduceNothing(UIState& state, const UIAction& action) noexcept;

}  // namespace quoril::ApplicationStore
