#include "ApplicationStore/Reducers/ToastSlots.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/ErrorTestSupport.hpp"

namespace quoril::ApplicationStore {
namespace {

class ToastSlotsTest : public Testing::KnownTexts {};

// Toasts by role in a row of the table; compared by identifier.
struct Toasts {
    Toast error = Toast(std::make_exception_ptr(AppError::syncError()));
    Toast urgent = Toast(Identifier::random(16), Toast::Kind::Error{}, 5, "urgent", std::nullopt);
    Toast confirmation = Toast("Saved");
    Toast online = Toast::reachability(true);
    Toast offline = Toast::reachability(false);
    Toast online2 = Toast::reachability(true);
    Toast recording = Toast::recording();
};

TEST_F(ToastSlotsTest, PresentFollowsTheStateMachine) {
    const Toasts t;
    using Slot = std::optional<Toast>;
    struct Case {
        const char* name;
        Slot shown, queued;
        bool interacting;
        Toast presented;
        Slot expectedShown, expectedQueued;
    };
    const Case cases[] = {
        {"nothing shown: shown", {}, {}, false, t.confirmation, t.confirmation, {}},
        {"lower shown is replaced, not queued", t.error, {}, false, t.urgent, t.urgent, {}},
        {"equal priority is queued", t.error, {}, false, t.confirmation, t.error, t.confirmation},
        {"interaction queues even the highest", t.error, {}, true, t.recording, t.error, t.recording},
        {"interaction: recording replaces the queued", t.error, t.offline, true, t.recording, t.error, t.recording},
        {"lower shown with a queue: queue kept", t.error, t.confirmation, false, t.urgent, t.urgent, t.confirmation},
        {"same connectivity value is dropped", t.error, t.online, false, t.online2, t.error, t.online},
        {"opposite connectivity empties the queue", t.error, t.offline, false, t.online, t.error, {}},
        {"lower than the queued is dropped", t.urgent, t.urgent, false, t.confirmation, t.urgent, t.urgent},
        {"equal to the queued replaces it", t.urgent, t.confirmation, false, t.online, t.urgent, t.online},
        {"higher than the queued replaces it", t.recording, t.confirmation, false, t.urgent, t.recording, t.urgent},
    };
    for (const auto& [name, shown, queued, interacting, presented, expectedShown, expectedQueued] : cases) {
        SCOPED_TRACE(name);
        Slot shownSlot = shown, queuedSlot = queued;
        ToastSlots{shownSlot, queuedSlot, interacting}.present(presented);
        EXPECT_EQ(shownSlot, expectedShown);
        EXPECT_EQ(queuedSlot, expectedQueued);
    }
}

TEST_F(ToastSlotsTest, AdvanceMovesTheQueuedToastOnScreen) {
    const Toasts t;
    std::optional<Toast> shown = t.error, queued = t.confirmation;
    ToastSlots slots{shown, queued};
    slots.advance();
    EXPECT_EQ(shown, t.confirmation);
    EXPECT_FALSE(queued);
    slots.advance();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(queued);
}

TEST_F(ToastSlotsTest, AIErrorToastTrimsOrFallsBack) {
    struct Case {
        std::string message;
        std::string title;
    };
    const Case cases[] = {
        {"  \n quota exceeded\t\n", "quota exceeded"},
        {" \n\r\t", Localization::localized("ai_request_error")},
        {"\u00A0\u3000\u2028\u0085", Localization::localized("ai_request_error")},
        {"", Localization::localized("ai_request_error")},
        {"\u00A0caf\u00E9 \u00A0", "caf\u00E9"},
    };
    for (const auto& [message, title] : cases) {
        const auto toast = aiErrorToast(message);
        EXPECT_EQ(toast.title, title) << message;
        EXPECT_EQ(toast.kind, Toast::Kind::ConfirmationMessage{});
        EXPECT_EQ(toast.priority, 0);
        EXPECT_FALSE(toast.message);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
