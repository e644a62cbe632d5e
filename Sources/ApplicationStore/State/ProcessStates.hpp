#pragma once

#include "ApplicationStore/RunningState/MacAppState.hpp"
#include "ApplicationStore/State/iOSAppState.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

// The notification service's state: its reducer changes nothing.
struct PellinorState {
    std::uint64_t changeCount = 0;
    // "{change count: 0}"
    std::string description() const;
    friend bool operator==(const PellinorState&, const PellinorState&) = default;
};

// The Spotlight delegate's state: its reducer changes nothing.
struct DovelineState {
    std::uint64_t changeCount = 0;
    std::string description() const;
    friend bool operator==(const DovelineState&, const DovelineState&) = default;
};

// The share and add-to-today extensions' state.
struct BrevantState {
    class Progress {
    public:
        struct Failed {
            Error error;
            // The same domain, code and user info.
            friend bool operator==(const Failed& left, const Failed& right);
        };
        struct FinishedImportLocalAssets {
            std::int64_t count = 0;
            friend bool operator==(const FinishedImportLocalAssets&, const FinishedImportLocalAssets&) = default;
        };
        struct PickingSpaceForAssets {
            std::vector<LocalAsset> assets;
            friend bool operator==(const PickingSpaceForAssets&, const PickingSpaceForAssets&) = default;
        };
#define QUORIL_PROGRESS_CASE(Type)                                  \
    struct Type {                                                   \
        friend bool operator==(const Type&, const Type&) = default; \
    };
        QUORIL_PROGRESS_CASE(Cancelled)
        QUORIL_PROGRESS_CASE(ImportingExtensionItems)
        QUORIL_PROGRESS_CASE(ImportingAssets)
        QUORIL_PROGRESS_CASE(Loading)
#undef QUORIL_PROGRESS_CASE
        using Value = std::variant<Failed, FinishedImportLocalAssets, PickingSpaceForAssets, Cancelled,
                                   ImportingExtensionItems, ImportingAssets, Loading>;

        template <typename Case, typename = std::enable_if_t<std::is_constructible_v<Value, Case&&>>>
        Progress(Case value) : value_(std::move(value)) {}

        const Value& value() const noexcept {
            return value_;
        }
        // The case name for a case with a payload ("failed"), else "Progress".
        std::string_view description() const noexcept;

        friend bool operator==(const Progress&, const Progress&) = default;

    private:
        Value value_;
    };

    std::uint64_t changeCount = 0;
    Models::CurrentDevice currentDevice;
    Progress progress = Progress::Loading{};

    // "{change count: 0, current device: <id>, progress: Progress}"
    std::string description() const;
    friend bool operator==(const BrevantState&, const BrevantState&) = default;
};

// The state of the store of one kind of process; the desktop application's case is its running state.
class UIState {
public:
    using Value = std::variant<iOSAppState, MacAppState, PellinorState, BrevantState, DovelineState>;

    template <typename Case, typename = std::enable_if_t<std::is_constructible_v<Value, Case&&>>>
    UIState(Case value) : value_(std::move(value)) {}

    Value& value() noexcept { return value_; }
    const Value& value() const noexcept { return value_; }
    // The main application's state, or null for another process.
    const iOSAppState* iOSApp() const noexcept { return std::get_if<iOSAppState>(&value_); }
    const MacAppState* macApp() const noexcept { return std::get_if<MacAppState>(&value_); }

    friend bool operator==(const UIState&, const UIState&) = default;

private:
    Value value_;
};

}  // namespace quoril::ApplicationStore
