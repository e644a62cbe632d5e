#include "ApplicationStore/Reducers/Rows.hpp"

// The smart-document modals (and the recording permission prompt, whose target may hold a document) that
// actions open, built from copies of what they carry (apart from the other modals, so that each file compiles
// quickly).
namespace quoril::ApplicationStore::Rows {

Modal openedModal(const A::ShowConversationModal& action) {
    return Modal::SmartDocument{action.content};
}
Modal openedModal(const A::ShowSmartDocumentModal& action) {
    return Modal::SmartDocument{action.content};
}
Modal openedModal(const A::ShowConversationSpacePicker& action) {
    return Modal::SmartDocumentSpacePicker{action.content};
}
Modal openedModal(const A::ShowSmartDocumentSpacePicker& action) {
    return Modal::SmartDocumentSpacePicker{action.content};
}
Modal openedModal(const A::ShowSmartIntegrationSetUpModal& action) {
    return Modal::SmartIntegrationSetUpModal{action.content};
}
Modal openedModal(const A::ShowPermissionsAlertsBeforeVoiceRecording& action) {
    return Modal::PermissionsAlertsBeforeVoiceRecording{action.target};
}

}  // namespace quoril::ApplicationStore::Rows
