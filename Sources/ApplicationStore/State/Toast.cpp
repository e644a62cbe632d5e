#include "ApplicationStore/State/Toast.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"
#include "Localization/Localization.hpp"
#include "Models/Coding/Hashing.hpp"

namespace quoril::ApplicationStore {

namespace {

Identifier newIdentifier() {
    return Identifier::random(16);
}

}  // namespace

Toast::Toast(Identifier id, Kind kind, std::int64_t priority, std::string title, std::optional<std::string> message)
    : id(std::move(id)), kind(kind), priority(priority), title(std::move(title)), message(std::move(message)) {}

Toast::Toast(std::string message) : Toast(newIdentifier(), Kind::ConfirmationMessage{}, 0, std::move(message), {}) {}

Toast::Toast(const std::exception_ptr& error)
    : Toast(newIdentifier(), Kind::Error{}, ApplicationStore::priority(error), {}, {}) {
    auto readableTitle = userReadableTitle(error);
    auto readableMessage = userReadableMessage(error);
    if (readableTitle) {
        title = std::move(*readableTitle);
        message = std::move(readableMessage);
    } else if (readableMessage) {
        title = *readableMessage;
        message = std::move(readableMessage);
    } else {
        const auto generic = AppError::genericError();
        title = userReadableTitle(generic).value_or("");
        message = userReadableFailureReason(generic);
        if (!message) message = userReadableRecoverySuggestion(generic);
    }
}

Toast Toast::reachability(bool isConnected) {
    return Toast(
        newIdentifier(), Kind::ConnectivityStatus{isConnected}, 0,
        Localization::localized(isConnected ? "connectivity_view_online_title" : "connectivity_view_offline_title"),
        std::nullopt);
}

Toast Toast::recording(const VoiceRecording::Target& target) {
    const bool voiceNote = std::holds_alternative<VoiceRecording::Target::VoiceNote>(target.value());
    return Toast(
        newIdentifier(), Kind::Recording{}, recordingPriority,
        Localization::localized(voiceNote ? "voice_recording_toast_title" : "voice_recording_brainstorm_toast_title"),
        std::nullopt);
}

Toast Toast::recording() {
    return recording(VoiceRecording::Target(VoiceRecording::Target::VoiceNote{}));
}

// The case's position, and the connectivity flag for that case; the other cases carry nothing.
std::size_t Toast::Kind::hash() const noexcept {
    const auto* status = std::get_if<ConnectivityStatus>(&value_);
    return Models::hashFields(value_.index(), status && status->isConnected);
}

std::size_t Toast::hash() const noexcept {
    return Models::hashFields(id, kind, priority, title, message);
}

}  // namespace quoril::ApplicationStore
