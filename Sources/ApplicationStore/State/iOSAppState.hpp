#pragma once

#include "ApplicationStore/Helpers/Week.hpp"
#include "ApplicationStore/State/AlertState.hpp"
#include "ApplicationStore/State/Modal.hpp"
#include "ApplicationStore/State/SettingsState.hpp"
#include "ApplicationStore/State/Shared.hpp"
#include "ApplicationStore/State/Toast.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Models/Spaces/DaySpace.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

// The main application's window state: who is signed in, what is presented, where the user is and what
// runs in the background. Only the reducer makes new values.
struct iOSAppState {
    using Modal = ApplicationStore::Modal;
    using SettingsState = ApplicationStore::SettingsState;

    // Whether and as whom the user is signed in.
    class Authentication {
    public:
        struct Authenticated {
            Models::CurrentUser user;
            friend bool operator==(const Authenticated&, const Authenticated&) = default;
        };
        struct Unauthenticated {
            friend bool operator==(const Unauthenticated&, const Unauthenticated&) = default;
        };
        struct Unknown {
            friend bool operator==(const Unknown&, const Unknown&) = default;
        };
        using Value = std::variant<Authenticated, Unauthenticated, Unknown>;

        Authentication(Authenticated value) : value_(std::move(value)) {}
        Authentication(Unauthenticated value) : value_(value) {}
        Authentication(Unknown value) : value_(value) {}

        const Value& value() const noexcept { return value_; }
        bool isAuthenticated() const noexcept { return std::holds_alternative<Authenticated>(value_); }
        const Models::CurrentUser* currentUser() const noexcept;
        const Models::CurrentDevice* currentDevice() const noexcept;
        // "authenticated", "unauthenticated" or "unknown".
        std::string_view description() const noexcept;

        friend bool operator==(const Authentication&, const Authentication&) = default;

    private:
        Value value_;
    };

    // The space or day space the user has open, with what is shown full-screen over its items.
    class SpacePath {
    public:
        struct Item {
            Identifier itemID;
            friend bool operator==(const Item&, const Item&) = default;
        };
        struct Search {
            friend bool operator==(const Search&, const Search&) = default;
        };
        using FullScreenView = std::variant<Item, Search>;

        struct DaySpaceCase {
            Models::DaySpace daySpace;
            std::optional<FullScreenView> fullScreenView;
            friend bool operator==(const DaySpaceCase&, const DaySpaceCase&) = default;
        };
        struct SpaceCase {
            Identifier spaceID;
            std::optional<FullScreenView> fullScreenView;
            friend bool operator==(const SpaceCase&, const SpaceCase&) = default;
        };
        using Value = std::variant<DaySpaceCase, SpaceCase>;

        SpacePath(DaySpaceCase value) : value_(std::move(value)) {}
        SpacePath(SpaceCase value) : value_(std::move(value)) {}

        const Value& value() const noexcept { return value_; }
        const Identifier& spaceID() const noexcept;
        std::optional<Models::DayDate> day() const;
        const Models::DaySpace* daySpace() const noexcept;
        const std::optional<FullScreenView>& fullScreenView() const noexcept;
        // Replaces the full-screen view; the rest of the path stays.
        void setFullScreenView(std::optional<FullScreenView> view);
        std::optional<Identifier> fullScreenItemID() const;
        // The week of a day space's day; none for a space.
        std::optional<Week> week(const Calendar& calendar) const;
        // The same case naming the same place (space, or day and space); views and the account-space flag
        // are not compared.
        bool matchesSpace(const std::optional<SpacePath>& other) const;
        // "space-<id>[-<view>]" or "daySpace-<day space>[-<view>]".
        std::string description() const;

        friend bool operator==(const SpacePath&, const SpacePath&) = default;

    private:
        Value value_;
    };

    // "search" or "item-<id>".
    static std::string description(const SpacePath::FullScreenView& view);

    enum class AIRequestState { failure, processing, success };
    static std::string_view rawValue(AIRequestState state) noexcept;
    // Exactly "failure", "processing" or "success".
    static std::optional<AIRequestState> aiRequestState(std::string_view rawValue) noexcept;

    struct LocalModelHash {
        std::size_t operator()(const Models::LocalModel& model) const noexcept { return model.hash(); }
    };
    using DownloadProgress = std::unordered_map<Models::LocalModel, double, LocalModelHash>;

    std::uint64_t changeCount = 0;
    Authentication authentication = Authentication::Unknown{};
    std::optional<Shared<Modal>> modal;
    std::optional<Shared<Modal>> modalToRestoreAfterVoiceRecordingPermissions;
    std::optional<Toast> toast;
    std::optional<Toast> queuedToast;
    std::optional<Shared<AlertState>> alert;
    Shared<std::vector<LocalAsset>> assetsReadyToBeImportedPendingSpaceSelection = std::vector<LocalAsset>{};
    DownloadProgress downloadingLocalModelsProgress;
    std::set<Identifier> processingSmartDocumentIDs;
    bool isItemsViewChangingHorizontalSizeClass = false;
    bool isInItemsEditingModeForSpaces = false;
    bool isInItemsEditingModeForDaySpaces = false;
    bool isUserInteractingWithToast = false;
    bool shouldActivateNextConversationTextInput = false;
    bool isShowingSearchAtRoot = false;
    std::optional<SpacePath> spacePath;
    Models::DayDate today;
    std::optional<SettingsState> settingsState;
    std::optional<bool> isConnected;
    bool isSigningOut = false;

    // The first state of the main application, on the given day.
    explicit iOSAppState(Models::DayDate today);
    // Out of line: the modal variant is copied and compared in one place.
    iOSAppState(const iOSAppState&);
    iOSAppState(iOSAppState&&) noexcept;
    iOSAppState& operator=(const iOSAppState&);
    iOSAppState& operator=(iOSAppState&&) noexcept;
    ~iOSAppState();

    bool isAuthenticated() const noexcept { return authentication.isAuthenticated(); }

    // Shows, queues or drops the toast by its priority and the user's interaction with the shown one.
    void present(Toast toast);
    // The toast of a failed AI request with that message (trimmed; a generic text when empty).
    void presentAIError(std::string_view message);

    // One line for the debug log: "{change count: 0, authentication: unknown, ...}". Case names and
    // identifiers only: never a key, a code or a link.
    std::string description() const;

    friend bool operator==(const iOSAppState& left, const iOSAppState& right);
};

// File attachments of a space that are to be imported again.
struct ReimportAttachmentsInfo {
    Identifier spaceID;
    std::vector<Models::Attachment> attachments;
    friend bool operator==(const ReimportAttachmentsInfo&, const ReimportAttachmentsInfo&) = default;
};

}  // namespace quoril::ApplicationStore
