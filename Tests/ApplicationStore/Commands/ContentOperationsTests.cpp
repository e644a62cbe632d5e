#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Testing::ManualExecutor;

class ContentOperations : public Testing::PurgeFixture {
public:
    AppStore makeStore(Authentication::Authentication signedIn) {
        AppStore::Providers providers;
        providers.initialState = [] { return UIState(iOSAppState(Testing::day("2026-12-17"))); };
        providers.reducer = [] { return AppStore::Reducer([](UIState&, const UIAction&) {}); };
        providers.database = [database = database] { return database; };
        providers.authentication = [signedIn] { return signedIn; };
        providers.executors = CommandExecutors{.pool = pool, .main = main};
        return AppStore(std::move(providers));
    }

    std::shared_ptr<ManualExecutor> pool = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
};

TEST_F(ContentOperations, DeletingAnAttachmentWhileSignedOutStartsNothing) {
    const auto owner = item();
    const auto stored = attachment(owner.id, Models::AttachmentEncryptedMetadata::note("Ideas", "text"));
    makeStore(Authentication::Authentication::temporary()).deleteAttachment(stored);
    EXPECT_EQ(pool->runAll(), 0u);
    EXPECT_EQ(main->runAll(), 0u);
    EXPECT_TRUE(Database::AttachmentTable::getForID(stored.id, *database));
}

}  // namespace
}  // namespace quoril::ApplicationStore
