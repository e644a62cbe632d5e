#include "ApplicationStore/Processes/SuspensionBracket.hpp"

#include "Platform/Reactive/CurrentValueSubject.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {
namespace {

struct Recorded {
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    SuspensionBracket::Suspension suspension() {
        return {[calls = calls] { calls->push_back("resume"); }, [calls = calls] { calls->push_back("suspend"); }};
    }
};

// Overlapping routines while the application is inactive: the one that ends first leaves the database to the
// other; the last one suspends it. An application active when the last bracket closes keeps it resumed.
TEST(SuspensionBracket, OnlyTheLastBracketToCloseWhileInactiveSuspends) {
    Recorded recorded;
    auto inactive = CurrentValueSubject<bool, Never>::make(false);
    auto outer = std::make_optional<SuspensionBracket>(AnyPublisher<bool, Never>(inactive), recorded.suspension());
    auto inner = std::make_optional<SuspensionBracket>(AnyPublisher<bool, Never>(inactive), recorded.suspension());
    EXPECT_EQ(SuspensionBracket::openCount(), 2);
    inner.reset();
    EXPECT_EQ(*recorded.calls, (std::vector<std::string>{"resume", "resume"}));
    outer.reset();
    EXPECT_EQ(*recorded.calls, (std::vector<std::string>{"resume", "resume", "suspend"}));
    EXPECT_EQ(SuspensionBracket::openCount(), 0);

    recorded.calls->clear();
    auto active = CurrentValueSubject<bool, Never>::make(false);
    {
        SuspensionBracket bracket(AnyPublisher<bool, Never>(active), recorded.suspension());
        active->send(true);
    }
    EXPECT_EQ(*recorded.calls, std::vector<std::string>{"resume"});
}

}  // namespace
}  // namespace quoril::ApplicationStore
