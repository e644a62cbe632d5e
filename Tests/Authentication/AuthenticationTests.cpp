#include "Authentication/Authentication.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Authentication/AuthenticationError.hpp"
#include "AuthenticationRecords.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quoril::Authentication {
namespace {

using namespace Testing;
using namespace std::chrono_literals;
using quoril::testing::outcomeOf;

using Step = std::function<void(const Authentication&)>;

Step setAccount(std::optional<CurrentAccount> value) {
    return [value](const Authentication& client) { client.setCurrentAccount(value); };
}
Step setDevice(std::optional<CurrentDevice> value) {
    return [value](const Authentication& client) { client.setCurrentDevice(value); };
}
Step steps(std::vector<Step> list) {
    return [list](const Authentication& client) {
        for (const auto& step : list) step(client);
    };
}

// One row of a composition table: the user before (reached by `before`), the update, then the user after,
// the values a subscriber made before the update saw (its first is the user before), and what a device set
// afterwards joins: the waiting account, if any.
struct CompositionCase {
    const char* name;
    Step before;
    Step update;
    OptionalUser user;
    std::vector<OptionalUser> published;
    std::optional<CurrentAccount> waiting;
};

void checkComposition(const CompositionCase& row) {
    SCOPED_TRACE(row.name);
    auto client = Authentication::temporary();
    row.before(client);
    Recorder recorder(client);
    row.update(client);
    EXPECT_EQ(client.currentUser(), row.user);
    EXPECT_EQ(recorder.values(), row.published);
    if (client.currentUser()) return;
    // The slot only shows while nobody is signed in: the next device joins the waiting account, if any.
    auto joining = device("am9pbmluZw");
    client.setCurrentDevice(joining);
    auto expected = row.waiting ? CurrentUser::account(*row.waiting, joining) : CurrentUser::device(joining);
    EXPECT_EQ(client.currentUser(), expected);
}

TEST(TemporaryAuthentication, AccountUpdatesComposeThroughTheDevice) {
    const auto a = account(42), b = account(43, "b3RoZXI");
    const auto d = device();
    const OptionalUser nobody;
    const CompositionCase rows[] = {
        {"nobody, account", steps({}), setAccount(a), nobody, {nobody}, a},
        {"nobody, none", steps({}), setAccount(std::nullopt), nobody, {nobody}, std::nullopt},
        {"nobody with one waiting, none keeps it", setAccount(a), setAccount(std::nullopt), nobody, {nobody}, a},
        {"nobody with one waiting, another replaces it", setAccount(a), setAccount(b), nobody, {nobody}, b},
        {"device, account",
         setDevice(d),
         setAccount(a),
         CurrentUser::account(a, d),
         {CurrentUser::device(d), CurrentUser::account(a, d)},
         std::nullopt},
        {"device, none",
         setDevice(d),
         setAccount(std::nullopt),
         CurrentUser::device(d),
         {CurrentUser::device(d)},
         std::nullopt},
        {"account, another",
         steps({setDevice(d), setAccount(a)}),
         setAccount(b),
         CurrentUser::account(b, d),
         {CurrentUser::account(a, d), CurrentUser::account(b, d)},
         std::nullopt},
        {"account, none",
         steps({setDevice(d), setAccount(a)}),
         setAccount(std::nullopt),
         CurrentUser::device(d),
         {CurrentUser::account(a, d), CurrentUser::device(d)},
         std::nullopt},
    };
    for (const auto& row : rows) checkComposition(row);
}

TEST(TemporaryAuthentication, DeviceUpdatesComposeWithTheWaitingAccount) {
    const auto a = account(42);
    const auto d = device(), e = device("ZWxzZQ");
    const OptionalUser nobody;
    const CompositionCase rows[] = {
        {"nobody, device",
         steps({}),
         setDevice(d),
         CurrentUser::device(d),
         {nobody, CurrentUser::device(d)},
         std::nullopt},
        {"nobody with one waiting, device joins it and empties the slot",
         setAccount(a),
         setDevice(d),
         CurrentUser::account(a, d),
         {nobody, CurrentUser::account(a, d)},
         std::nullopt},
        {"nobody, none", steps({}), setDevice(std::nullopt), nobody, {nobody}, std::nullopt},
        {"nobody with one waiting, none keeps it", setAccount(a), setDevice(std::nullopt), nobody, {nobody}, a},
        {"device, another",
         setDevice(d),
         setDevice(e),
         CurrentUser::device(e),
         {CurrentUser::device(d), CurrentUser::device(e)},
         std::nullopt},
        {"device, none", setDevice(d), setDevice(std::nullopt), nobody, {CurrentUser::device(d), nobody}, std::nullopt},
        {"account, another device",
         steps({setDevice(d), setAccount(a)}),
         setDevice(e),
         CurrentUser::account(a, e),
         {CurrentUser::account(a, d), CurrentUser::account(a, e)},
         std::nullopt},
        {"account, none drops the account",
         steps({setDevice(d), setAccount(a)}),
         setDevice(std::nullopt),
         nobody,
         {CurrentUser::account(a, d), nobody},
         std::nullopt},
    };
    for (const auto& row : rows) checkComposition(row);
}

TEST(TemporaryAuthentication, DerivedReadsFollowTheUser) {
    auto client = Authentication::temporary();
    EXPECT_EQ(client.currentAccount(), std::nullopt);
    EXPECT_EQ(client.currentDevice(), std::nullopt);
    EXPECT_EQ(client.currentDeviceOrAccountID(), std::nullopt);

    client.setCurrentDevice(device());
    EXPECT_EQ(client.currentAccount(), std::nullopt);
    EXPECT_EQ(client.currentDevice(), device());
    EXPECT_EQ(client.currentDeviceOrAccountID(), device().id);

    client.setCurrentAccount(account());
    EXPECT_EQ(client.currentAccount(), account());
    EXPECT_EQ(client.currentDeviceOrAccountID(), account().id);
}

TEST(TemporaryAuthentication, SettersInTwoStepsPublishEachStep) {
    auto client = Authentication::temporary();
    const auto a = account();
    const auto d = device(), e = device("ZWxzZQ");
    client.setCurrentDevice(d);
    Recorder recorder(client);
    client.setCurrentUser(a, e);
    EXPECT_EQ(recorder.values(), (std::vector<OptionalUser>{CurrentUser::device(d), CurrentUser::account(a, d),
                                                            CurrentUser::account(a, e)}));

    // The second step gives nobody again, which subscribers do not see twice.
    client.removeCurrentUser();
    EXPECT_EQ(recorder.values().size(), 4u);
    EXPECT_EQ(recorder.values().back(), std::nullopt);
    EXPECT_EQ(client.currentUser(), std::nullopt);
    // Removing the device dropped the account: a new device stands alone.
    client.setCurrentDevice(d);
    EXPECT_EQ(client.currentUser(), CurrentUser::device(d));
}

TEST(TemporaryAuthentication, DeviceListEditsReplaceMoveAndRemove) {
    auto client = Authentication::temporary();
    auto a = account();
    auto first = device("Zmlyc3Q").device(), second = device("c2Vjb25k").device(), third = device("dGhpcmQ").device();
    a.devices = {first, second, third};
    // No account user: the transform receives none and nothing changes, also while an account waits.
    client.setCurrentAccount(a);
    client.addDevicesToAccount({first});
    client.setCurrentDevice(device());
    EXPECT_EQ(client.currentAccount()->devices, (std::vector<Models::Device>{first, second, third}));

    auto renamed = first;
    renamed.name = "Renamed";
    client.addDevicesToAccount({renamed, device("bmV3").device()});
    EXPECT_EQ(client.currentAccount()->devices,
              (std::vector<Models::Device>{second, third, renamed, device("bmV3").device()}));

    client.removeDevicesFromAccount({second.id, Identifier::fromBase64URLEncoded("bm9uZQ"), third.id});
    EXPECT_EQ(client.currentAccount()->devices, (std::vector<Models::Device>{renamed, device("bmV3").device()}));
}

// Takes every element the sequence has buffered by now, one at a time, until it has `count`.
template <typename T>
std::vector<T> firstElements(AsyncStream<T> stream, std::size_t count) {
    auto take = [](AsyncStream<T> stream, std::size_t count) -> Task<std::vector<T>> {
        auto iterator = stream.makeAsyncIterator();
        std::vector<T> taken;
        while (taken.size() < count) {
            auto next = co_await iterator.next();
            if (!next) break;
            taken.push_back(std::move(*next));
        }
        co_return taken;
    };
    return MainLoop::runUntilComplete(take(std::move(stream), count));
}

TEST(TemporaryAuthentication, SequencesStartWithTheUserAndDropRepeats) {
    auto client = Authentication::temporary();
    EXPECT_EQ(firstElements(client.hasAccount(), 1), std::vector<bool>{false});

    auto users = client.users();
    auto accounts = client.accounts();
    auto hasAccount = client.hasAccount();
    auto devices = client.devices();
    client.setCurrentDevice(device());
    // The newest element replaces one not yet taken.
    EXPECT_EQ(firstElements(std::move(users), 1), std::vector<OptionalUser>{CurrentUser::device(device())});
    // Only the newest account not yet taken is kept.
    client.setCurrentAccount(account(42));
    client.setCurrentAccount(account(43));
    EXPECT_EQ(firstElements(std::move(accounts), 1), std::vector<std::optional<CurrentAccount>>{account(43)});
    EXPECT_EQ(firstElements(std::move(hasAccount), 1), std::vector<bool>{true});
    EXPECT_EQ(firstElements(std::move(devices), 1), std::vector<std::optional<CurrentDevice>>{device()});
}

TEST(AuthenticationError, RawValueRoundTrips) {
    AuthenticationError error(AuthenticationErrorCase::invalidUserKeyPairs);
    EXPECT_EQ(error.rawValue(), "invalid_user_key_pairs");
    EXPECT_EQ(AuthenticationError::fromRawValue("invalid_user_key_pairs"), error);
    EXPECT_EQ(AuthenticationError::fromRawValue("Invalid_user_key_pairs"), std::nullopt);
}

// The generation wait, on virtual time: each run records when it ended on the clock.
struct GenerationWait {
    Authentication client = Authentication::temporary();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    Clock::Instant start = clock->now();
    std::shared_ptr<Clock::Instant> ended = std::make_shared<Clock::Instant>();

    TaskHandle<CurrentAccount> wait(std::int64_t generation, double timeout) {
        return startTask(
            [](Authentication client, std::shared_ptr<VirtualClock> clock, std::shared_ptr<Clock::Instant> ended,
               std::int64_t generation, double timeout) -> Task<CurrentAccount> {
                auto waiting = client.currentAccount(generation, nullptr, timeout, clock);
                auto result = co_await quoril::detail::resultOf(std::move(waiting));
                *ended = clock->now();
                co_return std::move(result).get();
            },
            client, clock, ended, generation, timeout);
    }
    CurrentAccount valueOf(const TaskHandle<CurrentAccount>& handle) {
        return MainLoop::runUntilComplete(quoril::valueOf(handle));
    }
};

TEST(GenerationWait, AStrictlyNewerAccountEndsTheWait) {
    GenerationWait fixture;
    fixture.client.setCurrentUser(account(42), device());
    EXPECT_EQ(fixture.valueOf(fixture.wait(41, 5)).generation, 42);  // already newer: at once

    auto waiting = fixture.wait(42, 5);  // an equal generation does not count
    ASSERT_TRUE(fixture.clock->waitForPending(1));
    fixture.client.setCurrentAccount(account(43));
    EXPECT_EQ(fixture.valueOf(waiting).generation, 43);
    EXPECT_EQ(*fixture.ended, fixture.start);
}

TEST(GenerationWait, TimesOutAfterAtLeastOneNanosecond) {
    const struct {
        double timeout;
        Clock::Duration expected;
    } rows[] = {{5, 5s}, {0.25, 250ms}, {0, 1ns}, {-3, 1ns}, {std::nan(""), 1ns}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.timeout);
        GenerationWait fixture;
        fixture.client.setCurrentUser(account(42), device());
        auto waiting = fixture.wait(42, row.timeout);
        ASSERT_TRUE(fixture.clock->waitForPending(1));
        fixture.clock->advance(row.expected - 1ns);
        EXPECT_EQ(fixture.clock->pendingCount(), 1u);
        fixture.clock->advance(1ns);
        EXPECT_EQ(outcomeOf(waiting), "timedOut");
        EXPECT_EQ(*fixture.ended - fixture.start, row.expected);
    }
}

TEST(GenerationWait, TimeOutsBeyondTheClockNeverComeAndCancellingEndsTheWait) {
    // 9.2e9 s is still a deadline the clock counts; beyond 2^63 ns (and up to the cap, or infinity) there is
    // none: the wait ends only with an account or a cancellation.
    {
        GenerationWait fixture;
        auto waiting = fixture.wait(0, 9.2e9);
        ASSERT_TRUE(fixture.clock->waitForPending(1));
        waiting.cancel();
        EXPECT_EQ(outcomeOf(waiting), "cancelled");
    }
    for (double timeout : {9.3e9, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(timeout);
        GenerationWait fixture;
        auto waiting = fixture.wait(0, timeout);
        fixture.clock->advance(24h * 365 * 200);
        fixture.client.setCurrentUser(account(1), device());
        EXPECT_EQ(fixture.valueOf(waiting).generation, 1);
        EXPECT_EQ(fixture.clock->pendingCount(), 0u);
    }
}

TEST(TemporaryAuthenticationDeathTest, AnUpdateInsideAnUpdateStopsWithAMessage) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is in builds with assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto client = Authentication::temporary();
    EXPECT_DEATH(client.updateCurrentDevice([&](std::optional<CurrentDevice> current) {
        client.setCurrentAccount(account());
        return current;
    }),
                 "update of the signed-in user started inside another update on the same thread");
#endif
}

}  // namespace
}  // namespace quoril::Authentication
