#include "LocalEnvironment/Keychain.hpp"

#include "InMemoryKeychainBackend.hpp"

#include <gtest/gtest.h>

namespace quoril::LocalEnvironment {
namespace {

using Testing::InMemoryKeychainBackend;
using Call = InMemoryKeychainBackend::Call;

class KeychainTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryKeychainBackend> store = InMemoryKeychainBackend::make();
    std::shared_ptr<Keychain> local = Keychain::make("app.velmora.shared", "group.test", false, store->backend());
    std::shared_ptr<Keychain> synchronized =
        Keychain::make("app.velmora.shared", "group.test", true, store->backend());
    Data bytes{0x00, 0xff, 0x10};
};

TEST_F(KeychainTest, WriteAddsThenUpdatesWithTheAccessibilityOfItsKind) {
    local->write(bytes, "app.velmora.item");
    synchronized->write(bytes, "app.velmora.item");
    EXPECT_EQ(store->calls(Call::add), 2);
    EXPECT_EQ(store->calls(Call::update), 0);

    local->write(Data{1}, "app.velmora.item");
    EXPECT_EQ(store->calls(Call::update), 1);
    EXPECT_EQ(local->data("app.velmora.item"), Data{1});
    EXPECT_EQ(synchronized->data("app.velmora.item"), bytes) << "the two kinds are distinct items";

    auto items = store->items();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& [key, item] : items) {
        bool isSynchronized = std::get<2>(key);
        EXPECT_EQ(item.accessible, isSynchronized ? KeychainAccessibility::afterFirstUnlock
                                                  : KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    }
}

TEST_F(KeychainTest, ScopesItemsByAccountAndAccessGroup) {
    auto otherGroup = Keychain::make("app.velmora.shared", std::nullopt, false, store->backend());
    auto otherAccount = Keychain::make("someone.else", "group.test", false, store->backend());
    local->write(bytes, "app.velmora.item");
    EXPECT_FALSE(otherGroup->data("app.velmora.item"));
    EXPECT_FALSE(otherAccount->data("app.velmora.item"));
}

TEST_F(KeychainTest, MissingItemsReadAsNothingAndDeleteSucceeds) {
    EXPECT_FALSE(local->exists("app.velmora.none"));
    EXPECT_EQ(local->data("app.velmora.none"), std::nullopt);
    EXPECT_NO_THROW(local->deleteItem("app.velmora.none"));
    EXPECT_NO_THROW(local->set(std::nullopt, "app.velmora.none"));
}

TEST_F(KeychainTest, SetWritesUTF8TextAndNothingDeletes) {
    local->set("héllo", "app.velmora.text");
    EXPECT_EQ(local->data("app.velmora.text"), Data({'h', 0xc3, 0xa9, 'l', 'l', 'o'}));
    local->set(std::nullopt, "app.velmora.text");
    EXPECT_FALSE(local->exists("app.velmora.text"));
}

// A locked or unreachable store must not read as "nothing": the signed-in user would be cleared.
TEST_F(KeychainTest, AFailingStoreIsAnErrorNotAnAbsentItem) {
    local->write(bytes, "app.velmora.item");
    store->fail(Call::copyMatching, KeychainStatus::interactionNotAllowed, "Cannot unlock the collection");
    EXPECT_FALSE(local->exists("app.velmora.item"));
    try {
        local->data("app.velmora.item");
        FAIL() << "expected a keychain error";
    } catch (const Keychain::Error& error) {
        EXPECT_EQ(error.value(), KeychainStatus::interactionNotAllowed);
        EXPECT_EQ(error.operation(), Keychain::Error::Operation::copyMatching);
        EXPECT_EQ(error.description(), "copy matching app.velmora.item: Cannot unlock the collection");
    }
}

TEST_F(KeychainTest, ErrorDescriptionsNameTheOperationAndItem) {
    struct Case {
        Call call;
        std::function<void()> run;
        std::string message;
        std::string description;
    };
    local->write(bytes, "app.velmora.present");
    std::vector<Case> cases{
        {Call::deleteItem, [&] { local->deleteItem("app.velmora.present"); }, "", "delete app.velmora.present: -26276"},
        {Call::deleteItem, [&] { local->set(std::nullopt, "app.velmora.x"); }, "No bus", "delete app.velmora.x: No bus"},
        {Call::update, [&] { local->write(bytes, "app.velmora.present"); }, "denied", "update app.velmora.present: denied"},
        {Call::add, [&] { local->write(bytes, "app.velmora.new"); }, "", "add app.velmora.new: -26276"},
    };
    for (const auto& testCase : cases) {
        store->fail(testCase.call, KeychainStatus::internalError, testCase.message);
        try {
            testCase.run();
            ADD_FAILURE() << "no error for " << testCase.description;
        } catch (const Keychain::Error& error) {
            EXPECT_EQ(error.description(), testCase.description);
        }
        store->clearFailures();
    }
    EXPECT_EQ(local->data("app.velmora.present"), bytes) << "a failed update leaves the old item";
}

TEST_F(KeychainTest, WriteWhoseExistenceCheckFailsAddsAndReportsTheAddFailure) {
    store->fail(Call::copyMatching, KeychainStatus::notAvailable, "no Secret Service");
    store->fail(Call::add, KeychainStatus::notAvailable, "no Secret Service");
    try {
        local->write(bytes, "app.velmora.item");
        FAIL() << "expected a keychain error";
    } catch (const Keychain::Error& error) {
        EXPECT_EQ(error.operation(), Keychain::Error::Operation::add);
    }
}

}  // namespace
}  // namespace quoril::LocalEnvironment
