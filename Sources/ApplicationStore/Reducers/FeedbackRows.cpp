#include "ApplicationStore/Reducers/Rows.hpp"

// Toasts, alerts, model downloads, smart-document processing and recording rows.
namespace quoril::ApplicationStore::Rows {

bool feedbackRow(iOSAppState& state, const iOSAppAction& action) {
    switch (action.kind()) {
        // Alerts, toasts and messages.
        case Kind::showAlert: state.alert = Shared<AlertState>(action.get<A::ShowAlert>().alert); break;
        case Kind::dismissAlert: state.alert.reset(); break;
        case Kind::showError: state.present(Toast(action.get<A::ShowError>().error)); break;
        case Kind::errorBeforeSavingFilesToSandbox:
            state.present(Toast(action.get<A::ErrorBeforeSavingFilesToSandbox>().error));
            break;
        case Kind::showConfirmationMessage:
            state.present(Toast(action.get<A::ShowConfirmationMessage>().message));
            break;
        case Kind::didHaveAIError: state.presentAIError(action.get<A::DidHaveAIError>().message); break;
        case Kind::dismissToast:
            if (state.toast && state.toast->id == action.get<A::DismissToast>().toast.id)
                ToastSlots{state.toast, state.queuedToast}.advance();
            break;
        case Kind::didStartInteractingWithToast: state.isUserInteractingWithToast = true; break;
        case Kind::didFinishInteractingWithToast: state.isUserInteractingWithToast = false; break;
        case Kind::reachabilityChanged: {
            const bool isConnected = action.get<A::ReachabilityChanged>().isConnected;
            state.isConnected = isConnected;
            state.present(Toast::reachability(isConnected));
            break;
        }

        // Smart documents, on-device models and voice recording.
        case Kind::didStartProcessingSmartDocument:
            state.processingSmartDocumentIDs.insert(action.get<A::DidStartProcessingSmartDocument>().attachmentID);
            break;
        case Kind::didFinishProcessingSmartDocument:
            state.processingSmartDocumentIDs.erase(action.get<A::DidFinishProcessingSmartDocument>().attachmentID);
            break;
        case Kind::didStartDownloadingLocalModel:
            state.downloadingLocalModelsProgress[action.get<A::DidStartDownloadingLocalModel>().model] = 0;
            break;
        case Kind::updateDownloadLocalModelProgress: {
            const auto& update = action.get<A::UpdateDownloadLocalModelProgress>();
            if (auto found = state.downloadingLocalModelsProgress.find(update.model);
                found != state.downloadingLocalModelsProgress.end())
                found->second = update.progress;
            break;
        }
        case Kind::didFinishDownloadingLocalModel:
            state.downloadingLocalModelsProgress.erase(action.get<A::DidFinishDownloadingLocalModel>().model);
            break;
        case Kind::didFailToDownloadLocalModel: {
            const auto& failed = action.get<A::DidFailToDownloadLocalModel>();
            state.downloadingLocalModelsProgress.erase(failed.model);
            state.present(Toast(failed.error));
            break;
        }
        case Kind::didStartVoiceRecording:
            didStartVoiceRecording(state, action.get<A::DidStartVoiceRecording>().target);
            break;
        case Kind::didStopVoiceRecording:
            if (!state.toast || !state.toast->kind.isRecording()) return false;
            ToastSlots{state.toast, state.queuedToast}.advance();
            break;

        default: break;
    }
    return true;
}

}  // namespace quoril::ApplicationStore::Rows
