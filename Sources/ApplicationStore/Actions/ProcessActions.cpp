#include "ApplicationStore/Actions/ProcessActions.hpp"

namespace quoril::ApplicationStore {

std::string_view BrevantAction::description() const noexcept {
    return std::visit([](const auto& action) -> std::string_view { return std::decay_t<decltype(action)>::name; },
                      value_);
}

std::string description(const UIAction& action) {
    if (const auto* app = std::get_if<iOSAppAction>(&action)) return app->description();
    if (const auto* brevant = std::get_if<BrevantAction>(&action)) return std::string(brevant->description());
    return {};
}

}  // namespace quoril::ApplicationStore
