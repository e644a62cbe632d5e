#pragma once

#include "Authentication/Authentication.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quoril::ApplicationStore {

// Parts of the interface switched on per account, as bits of a set. Bits 2 and 5 have no name.
struct FeatureFlags {
    std::int64_t rawValue = 0;

    static constexpr FeatureFlags verboseErrors() { return {1}; }
    static constexpr FeatureFlags exportDatabase() { return {2}; }
    static constexpr FeatureFlags annotations() { return {8}; }
    static constexpr FeatureFlags launchIcon() { return {16}; }
    static constexpr FeatureFlags themes() { return {64}; }
    static constexpr FeatureFlags icons() { return {128}; }
    static constexpr FeatureFlags none() { return {0}; }
    static constexpr FeatureFlags allBeta() { return {88}; }
    static constexpr FeatureFlags allSupport() { return {3}; }
    static constexpr FeatureFlags allEarlyAdopter() { return {16}; }

    // Every bit of the other set is in this one (so every set contains none).
    constexpr bool contains(FeatureFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    friend constexpr FeatureFlags operator|(FeatureFlags left, FeatureFlags right) {
        return {left.rawValue | right.rawValue};
    }
    friend constexpr bool operator==(FeatureFlags, FeatureFlags) = default;

    // The flags the account's feature words grant ("velmora_employee", "velmora_support", "early_adopter";
    // other words are ignored), with themes and icons, which every account has.
    static FeatureFlags forAccount(const Models::CurrentAccount& account);
};

// Whether a flag is on, once or as a stream of answers (the current one at once, then only changes).
struct Features {
    std::function<bool(FeatureFlags)> isEnabled;
    std::function<AnyPublisher<bool, Never>(FeatureFlags)> isEnabledPublisher;
    // Keeps the service's subscriptions alive as long as a copy of the service exists.
    std::vector<std::shared_ptr<const void>> dependencies;

    // Follows the signed-in user: an account's flags, none for a device-only user or nobody.
    static Features production(const Authentication::Authentication& authentication);
    static Features none();
    static Features configured(FeatureFlags flags);
};

}  // namespace quoril::ApplicationStore
