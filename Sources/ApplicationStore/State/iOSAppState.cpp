#include "ApplicationStore/State/iOSAppState.hpp"

#include "AI/ModelNames.hpp"
#include "ApplicationStore/Reducers/ToastSlots.hpp"

#include <algorithm>
#include <charconv>

namespace quoril::ApplicationStore {

// --- Authentication

const Models::CurrentUser* iOSAppState::Authentication::currentUser() const noexcept {
    const auto* authenticated = std::get_if<Authenticated>(&value_);
    return authenticated ? &authenticated->user : nullptr;
}

const Models::CurrentDevice* iOSAppState::Authentication::currentDevice() const noexcept {
    const auto* user = currentUser();
    return user ? &user->device() : nullptr;
}

std::string_view iOSAppState::Authentication::description() const noexcept {
    switch (value_.index()) {
        case 0: return "authenticated";
        case 1: return "unauthenticated";
        default: return "unknown";
    }
}

// --- SpacePath

const Identifier& iOSAppState::SpacePath::spaceID() const noexcept {
    if (const auto* day = std::get_if<DaySpaceCase>(&value_)) return day->daySpace.spaceID();
    return std::get<SpaceCase>(value_).spaceID;
}

std::optional<Models::DayDate> iOSAppState::SpacePath::day() const {
    if (const auto* day = std::get_if<DaySpaceCase>(&value_)) return day->daySpace.day();
    return std::nullopt;
}

const Models::DaySpace* iOSAppState::SpacePath::daySpace() const noexcept {
    const auto* day = std::get_if<DaySpaceCase>(&value_);
    return day ? &day->daySpace : nullptr;
}

const std::optional<iOSAppState::SpacePath::FullScreenView>& iOSAppState::SpacePath::fullScreenView() const noexcept {
    if (const auto* day = std::get_if<DaySpaceCase>(&value_)) return day->fullScreenView;
    return std::get<SpaceCase>(value_).fullScreenView;
}

void iOSAppState::SpacePath::setFullScreenView(std::optional<FullScreenView> view) {
    std::visit([&view](auto& path) { path.fullScreenView = std::move(view); }, value_);
}

std::optional<Identifier> iOSAppState::SpacePath::fullScreenItemID() const {
    const auto& view = fullScreenView();
    if (!view) return std::nullopt;
    const auto* item = std::get_if<Item>(&*view);
    if (!item) return std::nullopt;
    return item->itemID;
}

std::optional<Week> iOSAppState::SpacePath::week(const Calendar& calendar) const {
    const auto* day = daySpace();
    if (!day) return std::nullopt;
    return Week::make(day->day(), calendar);
}

bool iOSAppState::SpacePath::matchesSpace(const std::optional<SpacePath>& other) const {
    if (!other || other->value_.index() != value_.index()) return false;
    if (const auto* day = daySpace()) return day->id == other->daySpace()->id;
    return spaceID() == other->spaceID();
}

std::string iOSAppState::description(const SpacePath::FullScreenView& view) {
    if (const auto* item = std::get_if<SpacePath::Item>(&view)) return "item-" + item->itemID.base64URLEncodedString();
    return "search";
}

std::string iOSAppState::SpacePath::description() const {
    std::string text;
    if (const auto* day = daySpace())
        text = "daySpace-day:" + day->day().stringValue() + ", space:" + day->spaceID().base64URLEncodedString();
    else
        text = "space-" + spaceID().base64URLEncodedString();
    if (const auto& view = fullScreenView()) text += "-" + iOSAppState::description(*view);
    return text;
}

// --- AIRequestState

std::string_view iOSAppState::rawValue(AIRequestState state) noexcept {
    switch (state) {
        case AIRequestState::failure: return "failure";
        case AIRequestState::processing: return "processing";
        case AIRequestState::success: return "success";
    }
    return {};
}

std::optional<iOSAppState::AIRequestState> iOSAppState::aiRequestState(std::string_view rawValue) noexcept {
    for (auto state : {AIRequestState::failure, AIRequestState::processing, AIRequestState::success}) {
        if (iOSAppState::rawValue(state) == rawValue) return state;
    }
    return std::nullopt;
}

// --- iOSAppState

iOSAppState::iOSAppState(Models::DayDate today) : today(std::move(today)) {}
iOSAppState::iOSAppState(const iOSAppState&) = default;
iOSAppState::iOSAppState(iOSAppState&&) noexcept = default;
iOSAppState& iOSAppState::operator=(const iOSAppState&) = default;
iOSAppState& iOSAppState::operator=(iOSAppState&&) noexcept = default;
iOSAppState::~iOSAppState() = default;

void iOSAppState::present(Toast toast) {
    ToastSlots{this->toast, queuedToast, isUserInteractingWithToast}.present(std::move(toast));
}

void iOSAppState::presentAIError(std::string_view message) {
    present(aiErrorToast(message));
}

bool operator==(const iOSAppState& left, const iOSAppState& right) {
    return left.changeCount == right.changeCount && left.authentication == right.authentication &&
           left.modal == right.modal &&
           left.modalToRestoreAfterVoiceRecordingPermissions == right.modalToRestoreAfterVoiceRecordingPermissions &&
           left.toast == right.toast && left.queuedToast == right.queuedToast && left.alert == right.alert &&
           left.assetsReadyToBeImportedPendingSpaceSelection == right.assetsReadyToBeImportedPendingSpaceSelection &&
           left.downloadingLocalModelsProgress == right.downloadingLocalModelsProgress &&
           left.processingSmartDocumentIDs == right.processingSmartDocumentIDs &&
           left.isItemsViewChangingHorizontalSizeClass == right.isItemsViewChangingHorizontalSizeClass &&
           left.isInItemsEditingModeForSpaces == right.isInItemsEditingModeForSpaces &&
           left.isInItemsEditingModeForDaySpaces == right.isInItemsEditingModeForDaySpaces &&
           left.isUserInteractingWithToast == right.isUserInteractingWithToast &&
           left.shouldActivateNextConversationTextInput == right.shouldActivateNextConversationTextInput &&
           left.isShowingSearchAtRoot == right.isShowingSearchAtRoot && left.spacePath == right.spacePath &&
           left.today == right.today && left.settingsState == right.settingsState &&
           left.isConnected == right.isConnected && left.isSigningOut == right.isSigningOut;
}

namespace {

// The shortest decimal text that reads back as the same number.
std::string shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string iOSAppState::description() const {
    std::vector<std::string> parts;
    parts.push_back("change count: " + std::to_string(changeCount));
    parts.push_back("authentication: " + std::string(authentication.description()));
    if (modal) parts.push_back("visible modal view: " + (*modal)->logDescription());
    if (isShowingSearchAtRoot) parts.emplace_back("full screen search");
    if (spacePath) {
        parts.push_back("selected space: " + spacePath->spaceID().base64URLEncodedString());
        if (const auto& view = spacePath->fullScreenView()) {
            if (const auto* item = std::get_if<SpacePath::Item>(&*view))
                parts.push_back("full screen item: " + item->itemID.base64URLEncodedString());
            else
                parts.emplace_back("full screen search");
        }
    }
    if (!assetsReadyToBeImportedPendingSpaceSelection->empty())
        parts.push_back("number of local assets pending space selection: " +
                        std::to_string(assetsReadyToBeImportedPendingSpaceSelection->size()));
    if (!downloadingLocalModelsProgress.empty()) {
        std::vector<std::pair<std::string, double>> downloads;
        for (const auto& [model, progress] : downloadingLocalModelsProgress)
            downloads.emplace_back(AI::localizedName(model), progress);
        std::sort(downloads.begin(), downloads.end());
        std::string text = "downloading: [";
        for (std::size_t index = 0; index < downloads.size(); ++index) {
            if (index > 0) text += ", ";
            text += downloads[index].first + ": " + shortest(downloads[index].second);
        }
        parts.push_back(text + "]");
    }
    if (isItemsViewChangingHorizontalSizeClass) parts.emplace_back("is changing items view horizontal size class");
    if (isInItemsEditingModeForSpaces) parts.emplace_back("is in items editing mode (regular space)");
    if (isInItemsEditingModeForDaySpaces) parts.emplace_back("is in items editing mode (day space)");
    if (isConnected) parts.push_back(std::string("connectivity: ") + (*isConnected ? "true" : "false"));
    if (settingsState) {
        parts.emplace_back("isSettingsShown: true");
        if (settingsState->selectedPath)
            parts.push_back("settingsPath: " + settingsState->selectedPath->logDescription());
    }
    std::string text = "{";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += ", ";
        text += parts[index];
    }
    return text + "}";
}

}  // namespace quoril::ApplicationStore
