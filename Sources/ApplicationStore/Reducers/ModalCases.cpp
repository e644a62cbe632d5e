#include "ApplicationStore/Reducers/Rows.hpp"

// The modals that actions open with content, built from copies of the actions' payloads.
namespace quoril::ApplicationStore::Rows {

void setModal(iOSAppState& state, Modal modal) {
    state.modal = Shared<Modal>(std::move(modal));
}

void closeModal(iOSAppState& state) {
    state.modal.reset();
}

Modal openedModal(const A::ShowEditNoteModal& action) {
    return Modal::EditNote{action.attachment, action.spaceID};
}
Modal openedModal(const A::ShowEditLinkedItemsModal& action) {
    return Modal::EditLinkedItems{action.content};
}
Modal openedModal(const A::ShowAddToContactsModal& action) {
    return Modal::AddToContacts{action.contact};
}
Modal openedModal(const A::ShowAddDeviceToSpacePicker& action) {
    return Modal::AddDeviceToSpace{action.deviceID, action.publicSealingKey};
}
Modal openedModal(const A::ShowCopyItemsToSpacePicker& action) {
    return Modal::CopyItemsToSpace{action.itemIDs};
}
Modal openedModal(const A::ShowMoveItemsToSpacePicker& action) {
    return Modal::MoveItemsToSpace{action.spaceID, action.day, action.itemIDs};
}
Modal openedModal(const A::DidCreateItemsToShare& action) {
    return Modal::ItemsShareSheet{action.items};
}
Modal openedModal(const A::ShareFile& action) {
    return Modal::ShareFile{action.url};
}
Modal openedModal(const A::ShowShareSpaceModal& action) {
    return Modal::ShareSpace{action.url, action.spaceID};
}
Modal openedModal(const A::ShowAppUpdatesModal& action) {
    return Modal::AppUpdateCase{action.update};
}

}  // namespace quoril::ApplicationStore::Rows
