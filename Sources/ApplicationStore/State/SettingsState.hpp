#pragma once

#include "ApplicationStore/State/Modal.hpp"
#include "ApplicationStore/State/Toast.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/IntegrationType.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::ApplicationStore {

// The open settings window: the page it shows and a toast of its own.
struct SettingsState {
    // A settings page.
    class SettingsPath {
    public:
        // The account key to show and the account it belongs to.
        struct AccountKeyState {
            Models::AccountKey key;
            Models::CurrentAccount account;
            friend bool operator==(const AccountKeyState&, const AccountKeyState&) = default;
        };
        struct StorageManagement {
            friend bool operator==(const StorageManagement&, const StorageManagement&) = default;
        };
        // The sub-page of the account options.
        using AccountOptionsPath = std::variant<AccountKeyState, StorageManagement>;

#define QUORIL_SETTINGS_CASE(Type, caseName, ...)                   \
    struct Type {                                                   \
        static constexpr std::string_view name = #caseName;         \
        __VA_ARGS__                                                 \
        friend bool operator==(const Type&, const Type&) = default; \
    };
        QUORIL_SETTINGS_CASE(AccountOptions, accountOptions, std::optional<AccountOptionsPath> path;)
        QUORIL_SETTINGS_CASE(Integrations, integrations, std::optional<Models::IntegrationType> integration;)
        QUORIL_SETTINGS_CASE(RoutineDetail, routineDetail, std::optional<Identifier> routineID;)
        QUORIL_SETTINGS_CASE(SpaceMacAccessDetail, spaceMacAccessDetail, Identifier spaceID;)
        QUORIL_SETTINGS_CASE(AvatarEditing, avatarEditing, )
        QUORIL_SETTINGS_CASE(AISharingSelection, aiSharingSelection, )
        QUORIL_SETTINGS_CASE(CalendarAccess, calendarAccess, )
        QUORIL_SETTINGS_CASE(CustomSystemPrompt, customSystemPrompt, )
        QUORIL_SETTINGS_CASE(DefaultModelSelection, defaultModelSelection, )
        QUORIL_SETTINGS_CASE(FileAccess, fileAccess, )
        QUORIL_SETTINGS_CASE(Icon, icon, )
        QUORIL_SETTINGS_CASE(KeyboardShortcuts, keyboardShortcuts, )
        QUORIL_SETTINGS_CASE(Routines, routines, )
        QUORIL_SETTINGS_CASE(SpaceMacAccess, spaceMacAccess, )
        QUORIL_SETTINGS_CASE(WhatIsNew, whatIsNew, )
#undef QUORIL_SETTINGS_CASE

        using Value = std::variant<AccountOptions, Integrations, RoutineDetail, SpaceMacAccessDetail, AvatarEditing,
                                   AISharingSelection, CalendarAccess, CustomSystemPrompt, DefaultModelSelection,
                                   FileAccess, Icon, KeyboardShortcuts, Routines, SpaceMacAccess, WhatIsNew>;

        // Out of line (SettingsState.cpp instantiates it for every case), like the special members: the
        // variant's machinery is compiled once, not in every file that opens a page.
        template <typename Case, typename = std::enable_if_t<isAlternative<Case, Value>>>
        SettingsPath(Case value);
        SettingsPath(const SettingsPath&);
        SettingsPath(SettingsPath&&) noexcept;
        SettingsPath& operator=(const SettingsPath&);
        SettingsPath& operator=(SettingsPath&&) noexcept;
        ~SettingsPath();

        const Value& value() const noexcept {
            return value_;
        }
        template <typename Case>
        const Case* as() const noexcept {
            return std::get_if<Case>(&value_);
        }
        std::string_view name() const noexcept;
        // The case name and, for a page with a payload, its identifiers or integration in parentheses; the
        // account key is never shown.
        std::string logDescription() const;

        friend bool operator==(const SettingsPath& left, const SettingsPath& right);

    private:
        Value value_;
    };

    std::optional<SettingsPath> selectedPath;
    std::optional<Toast> toast;

    friend bool operator==(const SettingsState&, const SettingsState&) = default;
};

}  // namespace quoril::ApplicationStore
