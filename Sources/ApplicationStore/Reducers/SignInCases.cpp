#include "ApplicationStore/Reducers/Rows.hpp"

// The sign-in modals and the signed-in states that actions lead to, built from copies of the actions' accounts
// and devices (apart from the content modals, so that each file compiles quickly).
namespace quoril::ApplicationStore::Rows {

using EmailAuthState = Modal::EmailAuthState;

Modal openedModal(const A::DidCreateNewAccount& action) {
    return Modal::SaveAccountKey{action.account, action.key};
}
Modal openedModal(const A::DidSendCodeToEmail& action) {
    return Modal::AuthenticateWithEmail{{EmailAuthState::Code{action.email, action.device}}};
}
Modal openedModal(const A::PromptUserToEnterFullName& action) {
    return Modal::AuthenticateWithEmail{{EmailAuthState::Name{action.email, action.device, action.code}}};
}
Modal openedModal(const A::PromptUserToEnterAccountKey& action) {
    return Modal::EnterAccountKey{action.account, action.device};
}

iOSAppState::Authentication signedIn(const A::DidFinishAccountSetup& action) {
    return iOSAppState::Authentication::Authenticated{Models::CurrentUser::account(action.account, action.device)};
}
iOSAppState::Authentication signedIn(const A::DidLoadUser& action) {
    return iOSAppState::Authentication::Authenticated{action.user};
}

}  // namespace quoril::ApplicationStore::Rows
