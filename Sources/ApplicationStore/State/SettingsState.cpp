#include "ApplicationStore/State/SettingsState.hpp"

#include "ApplicationStore/State/StateText.hpp"

namespace quoril::ApplicationStore {

using SettingsPath = SettingsState::SettingsPath;

template <typename Case, typename>
SettingsPath::SettingsPath(Case value) : value_(std::in_place_type<Case>, std::move(value)) {}

#define QUORIL_SETTINGS_CONSTRUCTOR(Case) template SettingsPath::SettingsPath(SettingsPath::Case);
QUORIL_SETTINGS_CONSTRUCTOR(AccountOptions)
QUORIL_SETTINGS_CONSTRUCTOR(Integrations)
QUORIL_SETTINGS_CONSTRUCTOR(RoutineDetail)
QUORIL_SETTINGS_CONSTRUCTOR(SpaceMacAccessDetail)
QUORIL_SETTINGS_CONSTRUCTOR(AvatarEditing)
QUORIL_SETTINGS_CONSTRUCTOR(AISharingSelection)
QUORIL_SETTINGS_CONSTRUCTOR(CalendarAccess)
QUORIL_SETTINGS_CONSTRUCTOR(CustomSystemPrompt)
QUORIL_SETTINGS_CONSTRUCTOR(DefaultModelSelection)
QUORIL_SETTINGS_CONSTRUCTOR(FileAccess)
QUORIL_SETTINGS_CONSTRUCTOR(Icon)
QUORIL_SETTINGS_CONSTRUCTOR(KeyboardShortcuts)
QUORIL_SETTINGS_CONSTRUCTOR(Routines)
QUORIL_SETTINGS_CONSTRUCTOR(SpaceMacAccess)
QUORIL_SETTINGS_CONSTRUCTOR(WhatIsNew)
#undef QUORIL_SETTINGS_CONSTRUCTOR
static_assert(std::variant_size_v<SettingsPath::Value> == 15, "every page needs its constructor above");

SettingsPath::SettingsPath(const SettingsPath&) = default;
SettingsPath::SettingsPath(SettingsPath&&) noexcept = default;
SettingsPath& SettingsPath::operator=(const SettingsPath&) = default;
SettingsPath& SettingsPath::operator=(SettingsPath&&) noexcept = default;
SettingsPath::~SettingsPath() = default;

bool operator==(const SettingsPath& left, const SettingsPath& right) {
    return left.value_ == right.value_;
}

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
