#include "ApplicationStore/State/Modal.hpp"

#include "ApplicationStore/State/StateText.hpp"

namespace quoril::ApplicationStore {

template <typename Case, typename>
Modal::Modal(Case value) : value_(std::in_place_type<Case>, std::move(value)) {}

#define QUORIL_MODAL_CONSTRUCTOR(Case) template Modal::Modal(Modal::Case);
QUORIL_MODAL_CONSTRUCTOR(AddDeviceToSpace)
QUORIL_MODAL_CONSTRUCTOR(AddToContacts)
QUORIL_MODAL_CONSTRUCTOR(AppUpdateCase)
QUORIL_MODAL_CONSTRUCTOR(AuthenticateWithEmail)
QUORIL_MODAL_CONSTRUCTOR(ConnectIntegration)
QUORIL_MODAL_CONSTRUCTOR(Conversation)
QUORIL_MODAL_CONSTRUCTOR(ConversationSpacePicker)
QUORIL_MODAL_CONSTRUCTOR(CopyItemsToSpace)
QUORIL_MODAL_CONSTRUCTOR(EditLinkedItems)
QUORIL_MODAL_CONSTRUCTOR(EditNote)
QUORIL_MODAL_CONSTRUCTOR(EnterAccountKey)
QUORIL_MODAL_CONSTRUCTOR(ItemDetails)
QUORIL_MODAL_CONSTRUCTOR(ItemsShareSheet)
QUORIL_MODAL_CONSTRUCTOR(MoveItemsToSpace)
QUORIL_MODAL_CONSTRUCTOR(PermissionsAlertsBeforeVoiceRecording)
QUORIL_MODAL_CONSTRUCTOR(SaveAccountKey)
QUORIL_MODAL_CONSTRUCTOR(ShareFile)
QUORIL_MODAL_CONSTRUCTOR(ShareSpace)
QUORIL_MODAL_CONSTRUCTOR(SmartDocument)
QUORIL_MODAL_CONSTRUCTOR(SmartDocumentSpacePicker)
QUORIL_MODAL_CONSTRUCTOR(SmartIntegrationSetUpModal)
QUORIL_MODAL_CONSTRUCTOR(ThemePicker)
QUORIL_MODAL_CONSTRUCTOR(AddLink)
QUORIL_MODAL_CONSTRUCTOR(AddModal)
QUORIL_MODAL_CONSTRUCTOR(CreateNote)
QUORIL_MODAL_CONSTRUCTOR(CreateSpace)
QUORIL_MODAL_CONSTRUCTOR(DatePicker)
QUORIL_MODAL_CONSTRUCTOR(Notifications)
QUORIL_MODAL_CONSTRUCTOR(RatePromptModal)
QUORIL_MODAL_CONSTRUCTOR(SignOutConfirmation)
QUORIL_MODAL_CONSTRUCTOR(SpaceActionPicker)
QUORIL_MODAL_CONSTRUCTOR(SpacePicker)
#undef QUORIL_MODAL_CONSTRUCTOR
static_assert(std::variant_size_v<Modal::Value> == 32, "every case needs its constructor above");

Modal::Modal(const Modal&) = default;
Modal::Modal(Modal&&) noexcept = default;
Modal& Modal::operator=(const Modal&) = default;
Modal& Modal::operator=(Modal&&) noexcept = default;
Modal::~Modal() = default;

bool operator==(const Modal& left, const Modal& right) {
    return left.value_ == right.value_;
}

std::string_view Modal::description() const noexcept {
    return std::visit([](const auto& modal) -> std::string_view { return std::decay_t<decltype(modal)>::name; },
                      value_);
}

namespace {

using StateText::identifiers;
using StateText::withPayload;

// The identifiers a payload may show; everything else stays out of the log.
struct LogPayload {
    std::string operator()(const Modal::AddDeviceToSpace& modal) const {
        return modal.deviceID.base64URLEncodedString();
    }
    std::string operator()(const Modal::CopyItemsToSpace& modal) const { return identifiers(modal.itemIDs); }
    std::string operator()(const Modal::EditNote& modal) const {
        return modal.attachment.id.base64URLEncodedString() + ", " + modal.spaceID.base64URLEncodedString();
    }
    std::string operator()(const Modal::ItemDetails& modal) const { return modal.itemID.base64URLEncodedString(); }
    std::string operator()(const Modal::MoveItemsToSpace& modal) const {
        return modal.spaceID.base64URLEncodedString() + ", " + StateText::optional(modal.day) + ", " +
               identifiers(modal.itemIDs);
    }
    std::string operator()(const Modal::ItemsShareSheet& modal) const {
        std::vector<Identifier> ids;
        for (const auto& item : modal.items) ids.push_back(item.id());
        return identifiers(ids);
    }
    std::string operator()(const Modal::ShareSpace& modal) const { return modal.spaceID.base64URLEncodedString(); }
    std::string operator()(const Modal::ThemePicker& modal) const { return modal.spaceID.base64URLEncodedString(); }
    std::string operator()(const Modal::ConnectIntegration& modal) const {
        return std::string(modal.integration.rawValue());
    }
    std::string operator()(const Modal::EnterAccountKey& modal) const {
        return modal.account.id.base64URLEncodedString() + ", " + modal.device.id.base64URLEncodedString();
    }
    std::string operator()(const Modal::SaveAccountKey& modal) const {
        return modal.account.id.base64URLEncodedString();
    }
    std::string operator()(const Modal::AuthenticateWithEmail& modal) const {
        return std::visit(
            [](const auto& step) -> std::string {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, Modal::EmailAuthState::Email>) {
                    return "email";
                } else if constexpr (std::is_same_v<Step, Modal::EmailAuthState::Code>) {
                    return "code(" + step.email.id.base64URLEncodedString() + ")";
                } else {
                    // The one-time code the user typed is never shown.
                    return "name(" + step.email.id.base64URLEncodedString() + ")";
                }
            },
            modal.state.value);
    }
    template <typename Other>
    std::string operator()(const Other&) const {
        return {};
    }
};

}  // namespace

std::string Modal::logDescription() const {
    return withPayload(description(), std::visit(LogPayload{}, value_));
}

bool isAddModal(const std::optional<Modal>& modal) noexcept {
    return modal && modal->as<Modal::AddModal>();
}

}  // namespace quoril::ApplicationStore
