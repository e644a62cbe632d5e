#pragma once

#include "ApplicationStore/Actions/iOSAppAction.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril {
// What the share sheet hands over; owned by the share extension and carried here unread.
class ExtensionItem;
}  // namespace quoril

namespace quoril::ApplicationStore {

// The actions of the share and add-to-today extensions.
class BrevantAction {
public:
    using ExtensionItems = std::vector<std::shared_ptr<const ExtensionItem>>;

    struct CouldNotImportExtensionItems {
        static constexpr std::string_view name = "couldNotImportExtensionItems";
        Error error;
    };
    struct CouldNotImportLocalAssets {
        static constexpr std::string_view name = "couldNotImportLocalAssets";
        Error error;
    };
    struct DidFinishImportingLocalAssets {
        static constexpr std::string_view name = "didFinishImportingLocalAssets";
        std::int64_t count = 0;
    };
    struct DidSaveExtensionItems {
        static constexpr std::string_view name = "didSaveExtensionItems";
        std::vector<LocalAsset> assets;
    };
    struct DidSaveExtensionItemsIntoSpace {
        static constexpr std::string_view name = "didSaveExtensionItemsIntoSpace";
        std::vector<LocalAsset> assets;
        Identifier spaceID;
    };
    struct SaveExtensionItems {
        static constexpr std::string_view name = "saveExtensionItems";
        ExtensionItems items;
    };
    struct SaveExtensionItemsToSpace {
        static constexpr std::string_view name = "saveExtensionItemsToSpace";
        ExtensionItems items;
        Identifier spaceID;
    };
    struct ImportAssets {
        static constexpr std::string_view name = "importAssets";
        std::vector<LocalAsset> assets;
        Identifier into;
        std::optional<Models::DayDate> day;
    };
    struct CancelImport {
        static constexpr std::string_view name = "BrevantAction";
    };
    struct ShutDown {
        static constexpr std::string_view name = "BrevantAction";
    };
    using Value = std::variant<CouldNotImportExtensionItems, CouldNotImportLocalAssets, DidFinishImportingLocalAssets,
                               DidSaveExtensionItems, DidSaveExtensionItemsIntoSpace, SaveExtensionItems,
                               SaveExtensionItemsToSpace, ImportAssets, CancelImport, ShutDown>;

    template <typename Case, typename = std::enable_if_t<std::is_constructible_v<Value, Case&&>>>
    BrevantAction(Case value) : value_(std::move(value)) {}

    const Value& value() const noexcept { return value_; }
    // The case name alone, "BrevantAction" for the two cases without a payload.
    std::string_view description() const noexcept;

private:
    Value value_;
};

// The notification service's and the Spotlight delegate's actions: there are none, and no value can be made.
struct PellinorAction {
    PellinorAction() = delete;
};
struct DovelineAction {
    DovelineAction() = delete;
};

// The action of the store of one kind of process.
using UIAction = std::variant<iOSAppAction, BrevantAction, PellinorAction, DovelineAction>;

// The payload action's description; empty for the two impossible cases.
std::string description(const UIAction& action);

}  // namespace quoril::ApplicationStore
