#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Helpers/Presentation.hpp"
#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"
#include "ApplicationStore/State/AlertState.hpp"
#include "ApplicationStore/State/Toast.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"

#include "ApplicationStore/Errors/ErrorTestSupport.hpp"

#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

class AlertsAndToastsTest : public Testing::KnownTexts {};

class UrgentError : public Error, public PriorityError {
public:
    explicit UrgentError(UserInfo userInfo) : Error("Urgent", 9, "urgent", std::move(userInfo)) {}
    std::int64_t priority() const override { return 7; }
};

TEST_F(AlertsAndToastsTest, ErrorToastTakesTheReadableTextsOrTheGenericOnes) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string title;
        std::optional<std::string> message;
        std::int64_t priority;
    };
    const Case cases[] = {
        {"title and message", std::make_exception_ptr(AppError::syncError()), text("sync_error_description"),
         text("sync_error_failure_reason"), 0},
        {"title only", std::make_exception_ptr(Error("D", 1, "d", {{localizedDescriptionKey, "Broken"}})), "Broken",
         std::nullopt, 0},
        {"message only", std::make_exception_ptr(Error("D", 1, "d", {{localizedFailureReasonKey, "No disk"}})),
         "No disk", "No disk", 0},
        {"neither, with a priority", std::make_exception_ptr(UrgentError({})), text("generic_error_description"),
         text("generic_error_recovery"), 7},
        {"not a domain error", std::make_exception_ptr(std::runtime_error("/home/someone")),
         text("generic_error_description"), text("generic_error_recovery"), 0},
    };
    for (const auto& [name, error, title, message, priority] : cases) {
        SCOPED_TRACE(name);
        const Toast toast(error);
        EXPECT_EQ(toast.kind, Toast::Kind::Error{});
        EXPECT_EQ(toast.title, title);
        EXPECT_EQ(toast.message, message);
        EXPECT_EQ(toast.priority, priority);
        EXPECT_EQ(toast.description(), title);
    }
}

TEST_F(AlertsAndToastsTest, FactoriesMakeDistinctToastsOfTheirKind) {
    const Toast confirmation("Saved");
    EXPECT_EQ(confirmation.kind, Toast::Kind::ConfirmationMessage{});
    EXPECT_EQ(confirmation.title, "Saved");
    EXPECT_FALSE(confirmation.message);
    EXPECT_EQ(confirmation.id.data().size(), 16u);
    EXPECT_NE(confirmation, Toast("Saved"));
    EXPECT_EQ(confirmation, Toast(confirmation));

    const auto voiceNote = Toast::recording(VoiceRecording::Target(VoiceRecording::Target::VoiceNote{}));
    const auto plain = Toast::recording();
    EXPECT_NE(voiceNote.id, plain.id);
    EXPECT_EQ(Toast(plain.id, voiceNote.kind, voiceNote.priority, voiceNote.title, voiceNote.message), plain);
    EXPECT_EQ(plain.priority, 9223372036854775807);
    EXPECT_EQ(plain.title, text("voice_recording_toast_title"));

    struct Case {
        Toast toast;
        Toast::Kind kind;
        std::string title;
        std::int64_t priority;
    };
    const Case cases[] = {
        {Toast::reachability(true), Toast::Kind::ConnectivityStatus{true}, text("connectivity_view_online_title"), 0},
        {Toast::reachability(false), Toast::Kind::ConnectivityStatus{false}, text("connectivity_view_offline_title"),
         0},
        {plain, Toast::Kind::Recording{}, text("voice_recording_toast_title"), Toast::recordingPriority},
        {confirmation, Toast::Kind::ConfirmationMessage{}, "Saved", 0},
        {Toast(std::make_exception_ptr(AppError::syncError())), Toast::Kind::Error{}, text("sync_error_description"),
         0},
    };
    for (const auto& [toast, kind, title, priority] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(toast.kind, kind);
        EXPECT_EQ(toast.title, title);
        EXPECT_EQ(toast.priority, priority);
        const bool recording = std::holds_alternative<Toast::Kind::Recording>(kind.value());
        EXPECT_EQ(toast.kind.isRecording(), recording);
        EXPECT_EQ(toast.kind.supportsAutomaticDismissal(), !recording);
    }
}

TEST_F(AlertsAndToastsTest, RetryAlertNamesTheRefusingAndTheProposedProvider) {
    const auto id = [](const char* text) { return Identifier::fromBase64URLEncoded(text); };
    const Models::SmartDocumentUploadMetadata metadata{
        1,
        Models::MistralModel(Models::MistralFamily::Case::mistralLarge3),
        Models::SmartDocument::UserInput{Models::SmartDocument::User::device(id("ZGV2")), "Hi"},
        id("bWVzc2FnZQ"),
        std::nullopt,
        "DEFAULT_SYSTEM_PROMPT",
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt};
    const Models::SmartDocumentUpload upload{id("dXBsb2Fk"), id("YXR0"),  id("aXRlbQ"), metadata, "u", 1,
                                             Date(),         std::nullopt};
    const Models::SmartDocument::Provider proposed = Models::GeminiModel(Models::GeminiFamily::Case::gemini3Flash);

    const auto alert = AlertState::retrySmartDocumentUpload(upload, proposed);
    EXPECT_EQ(alert.title, modelLocalizedName(upload.metadata.provider) + " refused");
    EXPECT_EQ(alert.message, "try " + modelLocalizedName(proposed));
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].role, AlertState::Button::Role::default_);
    EXPECT_EQ(alert.buttons[0].title, text("smart_document_rate_limit_error_alert_retry_button"));
    EXPECT_EQ(alert.buttons[0].action, AlertAction(AlertAction::RetrySmartDocumentUpload{upload, proposed}));
    EXPECT_EQ(alert.buttons[0].action.description(), "retrySmartDocumentUpload");
    EXPECT_EQ(alert.buttons[1].role, AlertState::Button::Role::cancel);
    EXPECT_EQ(alert.buttons[1].title, text("smart_document_rate_limit_error_alert_cancel_button"));
    EXPECT_EQ(alert.buttons[1].action, AlertAction(AlertAction::Cancel{}));
    EXPECT_EQ(alert.buttons[1].action.description(), "cancel");

    // Hashing agrees with equality: an alert built again hashes alike, one for another provider does not.
    const std::hash<AlertState> hash;
    EXPECT_EQ(hash(AlertState::retrySmartDocumentUpload(upload, proposed)), hash(alert));
    EXPECT_NE(hash(AlertState::retrySmartDocumentUpload(upload, Models::SmartDocument::Provider::defaultProvider())),
              hash(alert));
}

TEST_F(AlertsAndToastsTest, ToastsHashAsTheyCompare) {
    const std::hash<Toast> hash;
    const auto online = Toast::reachability(true);
    auto offline = online;
    offline.kind = Toast::Kind::ConnectivityStatus{false};
    auto retitled = online;
    retitled.title = "Elsewhere";
    EXPECT_EQ(hash(Toast(online)), hash(online));
    EXPECT_NE(hash(offline), hash(online));
    EXPECT_NE(hash(retitled), hash(online));
    EXPECT_NE(hash(Toast::reachability(true)), hash(online));  // another toast, another id
}

}  // namespace
}  // namespace quoril::ApplicationStore
