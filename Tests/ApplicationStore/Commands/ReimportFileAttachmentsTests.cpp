#include "ApplicationStore/Commands/ReimportFileAttachments.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

// Every attachment goes to its own space; one failure shows one error, as thrown, and the rest go on.
TEST(ReimportFileAttachments, ReimportsEachIntoItsSpaceAndShowsEachFailure) {
    struct Recorded {
        std::mutex mutex;
        std::set<std::string> reimported;
        std::vector<std::string> errors;
    };
    auto recorded = std::make_shared<Recorded>();
    auto attachment = [](const char* id) {
        auto made = Models::Testing::sampleAttachment();
        made.id = Identifier::fromBase64URLEncoded(id);
        return made;
    };
    const auto home = Identifier::fromBase64URLEncoded("aG9tZQ");
    const auto work = Identifier::fromBase64URLEncoded("d29yaw");
    const auto failing = attachment("YmFk");
    std::vector<ReimportAttachmentsInfo> infos{{home, {attachment("YQ"), failing}}, {work, {attachment("Yg")}}, {work, {}}};

    auto task = reimportFileAttachments(
        infos,
        [recorded, failingID = failing.id](Models::Attachment attachment, Identifier spaceID) -> Task<void> {
            if (attachment.id == failingID) throw std::runtime_error("no longer readable");
            std::lock_guard lock(recorded->mutex);
            recorded->reimported.insert(attachment.id.base64URLEncodedString() + "@" + spaceID.base64URLEncodedString());
            co_return;
        },
        [recorded](UIAction action) {
            const auto& app = std::get<iOSAppAction>(action);
            ASSERT_EQ(app.kind(), iOSAppAction::Kind::showError);
            try {
                std::rethrow_exception(app.as<iOSAppAction::ShowError>()->error);
            } catch (const std::runtime_error& error) {
                std::lock_guard lock(recorded->mutex);
                recorded->errors.push_back(error.what());
            }
        });
    EXPECT_EQ(quoril::testing::outcomeOf(task), "no value");
    const std::set<std::string> expected{"YQ@aG9tZQ", "Yg@d29yaw"};
    EXPECT_EQ(recorded->reimported, expected);
    EXPECT_EQ(recorded->errors, std::vector<std::string>{"no longer readable"});
}

}  // namespace
}  // namespace quoril::ApplicationStore
