#include "ApplicationStore/Actions/iOSAppActionCases.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/ErrorTestSupport.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"

namespace quoril::ApplicationStore {
namespace {

using A = iOSAppAction;
using SpacePath = iOSAppState::SpacePath;
using Testing::day;
using Testing::id;

class iOSAppActionTest : public Testing::KnownTexts {};

const URL shareLink = *URL::fromString("https://example.org/t/c3BhY2U?sc=SHARECODE#k=LINKKEY");

TEST_F(iOSAppActionTest, DescriptionsShowNamesLabelsAndIdentifiers) {
    struct Case {
        iOSAppAction action;
        std::string text;
    };
    const Case cases[] = {
        {A::ShowSearchScreen{}, "showSearchScreen"},
        {A::SelectSpace{id("c3BhY2U")}, "selectSpace(c3BhY2U)"},
        {A::SelectDaySpace{}, "selectDaySpace(nil)"},
        {A::ReachabilityChanged{false}, "reachabilityChanged(false)"},
        {A::ReachabilityChanged{true}, "reachabilityChanged(true)"},
        {A::DidReceiveSmartDocumentStreamChunk{id("YXR0"), "twelve chars"},
         "didReceiveSmartDocumentStreamChunk(YXR0, 12 chars)"},
        {A::DidReceiveSmartDocumentStreamChunk{id("YXR0"), "caf\u00E9"},
         "didReceiveSmartDocumentStreamChunk(YXR0, 4 chars)"},
        {A::ShowRoutineDetailModal{}, "showRoutineDetailModal(nil)"},
        {A::ShowRoutineDetailModal{id("cm91")}, "showRoutineDetailModal(cm91)"},
        {A::DidRenameSpace{id("c3BhY2U"), "Family secrets"}, "didRenameSpace(c3BhY2U)"},
        {A::ShowMoveItemsToSpacePicker{id("c3BhY2U"), day("2026-12-01"), {id("aXRlbQ"), id("aXRlbTI")}},
         "showMoveItemsToSpacePicker(spaceID: c3BhY2U, day: 2026-12-01, itemIDs: [aXRlbQ, aXRlbTI])"},
        {A::ShowItemFullScreen{id("aXRlbQ"), SpacePath(SpacePath::SpaceCase{id("c3BhY2U"), SpacePath::Search{}})},
         "showItemFullScreen(aXRlbQ, space-c3BhY2U-search)"},
        {A::DidHaveAIError{id("YXR0"), "quota exceeded"}, "didHaveAIError(YXR0, \"quota exceeded\")"},
        {A::DidFinishAccountSetup{Testing::device(), Testing::account()},
         "didFinishAccountSetup(device: ZGV2, account: YWNj)"},
        {A::UpdateDownloadLocalModelProgress{Models::LocalModel(Models::LocalFamily::Case::gemma3_4B), 0.5},
         "updateDownloadLocalModelProgress(" +
             std::string(Models::LocalModel(Models::LocalFamily::Case::gemma3_4B).rawValue()) + ", 0.5)"},
        {A::ErrorBeforeSavingFilesToSandbox{std::make_exception_ptr(AppError::syncError())},
         "errorBeforeSavingFilesToSandbox(VelmoraErrorDomain 10004)"},
        {A::ShowCopyItemsToSpacePicker{{}}, "showCopyItemsToSpacePicker([])"},
    };
    for (const auto& [action, text] : cases) {
        EXPECT_EQ(action.description(), text);
        EXPECT_EQ(action.description().rfind(iOSAppAction::name(action.kind()), 0), 0u) << text;
    }
}

TEST_F(iOSAppActionTest, DescriptionsNeverShowKeysCodesLinksOrAddresses) {
    const auto key = Testing::accountKey();
    struct Case {
        iOSAppAction action;
        std::string text;
    };
    const Case cases[] = {
        {A::DidCreateNewAccount{Testing::account(), key}, "didCreateNewAccount"},
        {A::ShowShowAccountKeyModal{Testing::account(), key}, "showShowAccountKeyModal"},
        {A::DownloadAttachment{id("YXR0"), Data{0xAB, 0xCD}}, "downloadAttachment(YXR0)"},
        {A::JoinTimelineViaLink{id("dGw"), Data{0xAB, 0xCD}}, "joinTimelineViaLink(dGw)"},
        {A::ShowAddDeviceToSpacePicker{id("ZGV2"), Data{0xAB, 0xCD}}, "showAddDeviceToSpacePicker(ZGV2)"},
        {A::ShowShareSpaceModal{shareLink, id("c3BhY2U")}, "showShareSpaceModal(c3BhY2U)"},
        {A::DidCreateItemsToShare{{ItemToShare(id("aXRlbQ"), id("c3BhY2U"), std::nullopt, std::nullopt, shareLink,
                                               *URL::fromString("https://example.org/i/aXRlbQ"))}},
         "didCreateItemsToShare([aXRlbQ])"},
        {A::ShareFile{URL::fileURLWithPath("/home/ada/medical.pdf", false)}, "shareFile"},
        {A::DidSendCodeToEmail{Testing::email(), Testing::device()},
         "didSendCodeToEmail(email: Email(id: ZW1haWw), device: " + Testing::device().description() + ")"},
        {A::PromptUserToEnterFullName{Testing::email(), "918273", Testing::device()},
         "promptUserToEnterFullName(Email(id: ZW1haWw), device: " + Testing::device().description() + ")"},
    };
    for (const auto& [action, text] : cases) {
        const auto description = action.description();
        EXPECT_EQ(description, text);
        for (const std::string& secret :
             {std::string(key.encoded()), std::string("q80"), std::string("SHARECODE"), std::string("LINKKEY"),
              std::string("918273"), std::string("ada@example.org"), std::string("medical")})
            EXPECT_EQ(description.find(secret), std::string::npos) << description;
    }
}

TEST_F(iOSAppActionTest, CopiesShareOnePayloadAndMatchByCase) {
    const iOSAppAction action = A::ShowConfirmationMessage{"Saved"};
    const iOSAppAction copy = action;
    EXPECT_EQ(copy.kind(), A::Kind::showConfirmationMessage);
    EXPECT_TRUE(copy.is<A::ShowConfirmationMessage>());
    EXPECT_EQ(copy.as<A::ShowConfirmationMessage>(), action.as<A::ShowConfirmationMessage>());
    EXPECT_EQ(copy.get<A::ShowConfirmationMessage>().message, "Saved");
    EXPECT_EQ(copy.as<A::ShowError>(), nullptr);
    EXPECT_THROW(copy.get<A::ShowError>(), std::logic_error);
    EXPECT_EQ(iOSAppAction::name(A::Kind::selectSpace), "selectSpace");
    EXPECT_EQ(iOSAppAction::name(A::Kind::didStopVoiceRecording), "didStopVoiceRecording");
}

}  // namespace
}  // namespace quoril::ApplicationStore
