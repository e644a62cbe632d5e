#pragma once

#include "ApplicationStore/Helpers/AppUpdate.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"
#include "ContactsClient/ContactInfo.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

// True when the type is one of the variant's alternatives.
template <typename Case, typename Variant>
inline constexpr bool isAlternative = false;
template <typename Case, typename... Alternatives>
inline constexpr bool isAlternative<Case, std::variant<Alternatives...>> = (std::is_same_v<Case, Alternatives> || ...);

// The one modal screen presented over the main window, with what that screen needs.
class Modal {
public:
    // The steps of signing in with an e-mail address.
    struct EmailAuthState {
        struct Email {
            friend bool operator==(const Email&, const Email&) = default;
        };
        struct Code {
            Models::Email email;
            Models::CurrentDevice device;
            friend bool operator==(const Code&, const Code&) = default;
        };
        struct Name {
            Models::Email email;
            Models::CurrentDevice device;
            std::string code;
            friend bool operator==(const Name&, const Name&) = default;
        };
        std::variant<Email, Code, Name> value;
        friend bool operator==(const EmailAuthState&, const EmailAuthState&) = default;
    };

#define QUORIL_MODAL_CASE(Type, caseName, ...)                      \
    struct Type {                                                   \
        static constexpr std::string_view name = #caseName;         \
        __VA_ARGS__                                                 \
        friend bool operator==(const Type&, const Type&) = default; \
    };
    QUORIL_MODAL_CASE(AddDeviceToSpace, addDeviceToSpace, Identifier deviceID; Data publicSealingKey;)
    QUORIL_MODAL_CASE(AddToContacts, addToContacts, ContactInfo contact;)
    QUORIL_MODAL_CASE(AppUpdateCase, appUpdate, ApplicationStore::AppUpdate update;)
    QUORIL_MODAL_CASE(AuthenticateWithEmail, authenticateWithEmail, EmailAuthState state;)
    QUORIL_MODAL_CASE(ConnectIntegration, connectIntegration, Models::IntegrationType integration;)
    QUORIL_MODAL_CASE(Conversation, conversation, SmartDocumentModalContent content;)
    QUORIL_MODAL_CASE(ConversationSpacePicker, conversationSpacePicker, SmartDocumentModalContent content;)
    QUORIL_MODAL_CASE(CopyItemsToSpace, copyItemsToSpace, std::vector<Identifier> itemIDs;)
    QUORIL_MODAL_CASE(EditLinkedItems, editLinkedItems, EditLinkedItemsModalContent content;)
    QUORIL_MODAL_CASE(EditNote, editNote, Models::Attachment attachment; Identifier spaceID;)
    QUORIL_MODAL_CASE(EnterAccountKey, enterAccountKey, Models::RemoteCurrentAccount account;
                      Models::CurrentDevice device;)
    QUORIL_MODAL_CASE(ItemDetails, itemDetails, Identifier itemID;)
    QUORIL_MODAL_CASE(ItemsShareSheet, itemsShareSheet, std::vector<ItemToShare> items;)
    QUORIL_MODAL_CASE(MoveItemsToSpace, moveItemsToSpace, Identifier spaceID; std::optional<Models::DayDate> day;
                      std::vector<Identifier> itemIDs;)
    QUORIL_MODAL_CASE(PermissionsAlertsBeforeVoiceRecording, permissionsAlertsBeforeVoiceRecording,
                      VoiceRecording::Target target;)
    QUORIL_MODAL_CASE(SaveAccountKey, saveAccountKey, Models::CurrentAccount account; Models::AccountKey key;)
    QUORIL_MODAL_CASE(ShareFile, shareFile, URL url;)
    QUORIL_MODAL_CASE(ShareSpace, shareSpace, URL url; Identifier spaceID;)
    QUORIL_MODAL_CASE(SmartDocument, smartDocument, SmartDocumentModalContent content;)
    QUORIL_MODAL_CASE(SmartDocumentSpacePicker, smartDocumentSpacePicker, SmartDocumentModalContent content;)
    QUORIL_MODAL_CASE(SmartIntegrationSetUpModal, smartIntegrationSetUpModal, SmartDocumentModalContent content;)
    QUORIL_MODAL_CASE(ThemePicker, themePicker, Identifier spaceID;)
    QUORIL_MODAL_CASE(AddLink, addLink, )
    QUORIL_MODAL_CASE(AddModal, addModal, )
    QUORIL_MODAL_CASE(CreateNote, createNote, )
    QUORIL_MODAL_CASE(CreateSpace, createSpace, )
    QUORIL_MODAL_CASE(DatePicker, datePicker, )
    QUORIL_MODAL_CASE(Notifications, notifications, )
    QUORIL_MODAL_CASE(RatePromptModal, ratePromptModal, )
    QUORIL_MODAL_CASE(SignOutConfirmation, signOutConfirmation, )
    QUORIL_MODAL_CASE(SpaceActionPicker, spaceActionPicker, )
    QUORIL_MODAL_CASE(SpacePicker, spacePicker, )
#undef QUORIL_MODAL_CASE

    using Value = std::variant<
        AddDeviceToSpace, AddToContacts, AppUpdateCase, AuthenticateWithEmail, ConnectIntegration, Conversation,
        ConversationSpacePicker, CopyItemsToSpace, EditLinkedItems, EditNote, EnterAccountKey, ItemDetails,
        ItemsShareSheet, MoveItemsToSpace, PermissionsAlertsBeforeVoiceRecording, SaveAccountKey, ShareFile, ShareSpace,
        SmartDocument, SmartDocumentSpacePicker, SmartIntegrationSetUpModal, ThemePicker, AddLink, AddModal, CreateNote,
        CreateSpace, DatePicker, Notifications, RatePromptModal, SignOutConfirmation, SpaceActionPicker, SpacePicker>;

    // Built in place, and out of line (Modal.cpp instantiates it for every case): the variant's construction
    // machinery is then compiled once, not in every file that opens a modal.
    template <typename Case, typename = std::enable_if_t<isAlternative<Case, Value>>>
    Modal(Case value);
    // Out of line, so that the variant's copies are made in one place.
    Modal(const Modal&);
    Modal(Modal&&) noexcept;
    Modal& operator=(const Modal&);
    Modal& operator=(Modal&&) noexcept;
    ~Modal();

    const Value& value() const noexcept {
        return value_;
    }
    template <typename Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value_);
    }

    // The case name alone ("spacePicker").
    std::string_view description() const noexcept;
    // The case name and the identifiers of its payload in parentheses, for the log: never a key, a code, a
    // link, a path or contact data.
    std::string logDescription() const;

    friend bool operator==(const Modal& left, const Modal& right);

private:
    Value value_;
};

// True only for a present `addModal`.
bool isAddModal(const std::optional<Modal>& modal) noexcept;

}  // namespace quoril::ApplicationStore
