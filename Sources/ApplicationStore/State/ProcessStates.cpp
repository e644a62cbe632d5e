#include "ApplicationStore/State/ProcessStates.hpp"

namespace quoril::ApplicationStore {

namespace {

std::string changeCountText(std::uint64_t changeCount) {
    return "{change count: " + std::to_string(changeCount) + "}";
}

}  // namespace

std::string PellinorState::description() const {
    return changeCountText(changeCount);
}

std::string DovelineState::description() const {
    return changeCountText(changeCount);
}

bool operator==(const BrevantState::Progress::Failed& left, const BrevantState::Progress::Failed& right) {
    return left.error.domain() == right.error.domain() && left.error.code() == right.error.code() &&
           left.error.userInfo() == right.error.userInfo();
}

std::string_view BrevantState::Progress::description() const noexcept {
    switch (value_.index()) {
        case 0: return "failed";
        case 1: return "finishedImportLocalAssets";
        case 2: return "pickingSpaceForAssets";
        default: return "Progress";
    }
}

std::string BrevantState::description() const {
    return "{change count: " + std::to_string(changeCount) +
           ", current device: " + currentDevice.id.base64URLEncodedString() +
           ", progress: " + std::string(progress.description()) + "}";
}

}  // namespace quoril::ApplicationStore
