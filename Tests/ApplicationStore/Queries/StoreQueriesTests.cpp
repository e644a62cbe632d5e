#include "ApplicationStore/Queries/StoreQueries.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"

#include <mutex>
#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class StoreQueries : public WorkflowFixture {
public:
    // A store whose reducer records every action and whose state shows the given toast.
    AppStore app(std::optional<Toast> toast = std::nullopt) {
        auto shared = database;
        return AppStore(AppStore::Providers{
            .database = [shared] { return shared; },
            .initialState =
                [toast] {
                    iOSAppState state(Models::DayDate::fromString("2026-12-17"));
                    state.toast = toast;
                    return UIState(state);
                },
            .reducer =
                [this] {
                    return AppStore::Reducer([this](UIState&, const UIAction& action) {
                        std::lock_guard lock(mutex);
                        performed.push_back(description(action));
                    });
                },
        });
    }

    std::vector<std::string> actions() {
        std::lock_guard lock(mutex);
        return performed;
    }

    std::mutex mutex;
    std::vector<std::string> performed;
};

TEST_F(StoreQueries, AnErrorIsPresentedOnlyByAnErrorToastOnScreen) {
    const auto toast = [](Toast::Kind kind) { return Toast(Identifier::random(16), kind, 1, "Title", std::nullopt); };
    EXPECT_TRUE(isErrorPresented(app(toast(Toast::Kind::Error{}))));
    EXPECT_FALSE(isErrorPresented(app(toast(Toast::Kind::ConfirmationMessage{}))));
    EXPECT_FALSE(isErrorPresented(app()));
}

TEST_F(StoreQueries, AnAlertActionDismissesTheAlertFirst) {
    auto store = app();
    handleAlertAction(store, AlertAction(AlertAction::Cancel{}));
    auto performed = actions();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_NE(performed.front().find("dismissAlert"), std::string::npos) << performed.front();
}

TEST_F(StoreQueries, ThumbnailAndDeviceReadsAnswerNothingOnFailure) {
    auto store = app();
    auto parent = item();
    Models::Attachment child{Identifier::random(16),
                             parent.id,
                             Identifier::random(16),
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             Identifier::random(16),
                             1,
                             Data(32, 1),
                             Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::thumbnail,
                                                        std::nullopt, std::nullopt, std::nullopt),
                             Models::AttachmentEncryptedMetadata::file("t.png"),
                             Models::Attachment::UploadEncodingState::finished,
                             Date{},
                             Date{},
                             std::nullopt,
                             false,
                             std::nullopt,
                             std::nullopt,
                             1,
                             {}};
    EXPECT_EQ(defaultThumbnail(store, child), std::nullopt) << "a child has no thumbnail of its own";
    EXPECT_TRUE(devices(store, {}).empty());
    database->execute("DROP TABLE devices;");
    EXPECT_TRUE(devices(store, {Identifier::random(16)}).empty());
    database->execute("DROP TABLE attachments;");
    auto original = child;
    original.parentID.reset();
    EXPECT_EQ(defaultThumbnail(store, original), std::nullopt);
}

}  // namespace
}  // namespace quoril::ApplicationStore
