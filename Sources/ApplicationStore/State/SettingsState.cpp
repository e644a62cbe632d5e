#include "ApplicationStore/State/SettingsState.hpp"

#include "ApplicationStore/State/StateText.hpp"

namespace quoril::ApplicationStore {

using SettingsPath = SettingsState::SettingsPath;

std::string_view SettingsPath::name() const noexcept {
    return std::visit([](const auto& path) -> std::string_view { return std::decay_t<decltype(path)>::name; }, value_);
}

namespace {

struct LogPayload {
    std::string operator()(const SettingsPath::AccountOptions& path) const {
        if (!path.path) return std::string(StateText::absent);
        // The page's name only: the account key stays out of the log.
        return std::holds_alternative<SettingsPath::AccountKeyState>(*path.path) ? "accountKey" : "storageManagement";
    }
    std::string operator()(const SettingsPath::Integrations& path) const {
        return path.integration ? std::string(path.integration->rawValue()) : std::string(StateText::absent);
    }
    std::string operator()(const SettingsPath::RoutineDetail& path) const {
        return StateText::optional(path.routineID);
    }
    std::string operator()(const SettingsPath::SpaceMacAccessDetail& path) const {
        return path.spaceID.base64URLEncodedString();
    }
    template <typename Other>
    std::string operator()(const Other&) const {
        return {};
    }
};

}  // namespace

std::string SettingsPath::logDescription() const {
    return StateText::withPayload(name(), std::visit(LogPayload{}, value_));
}

}  // namespace quoril::ApplicationStore
