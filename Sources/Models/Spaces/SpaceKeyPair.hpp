#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Platform/Foundation/ComparisonResult.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>

namespace quoril::Models {

// One generation of a space's key pair, both keys in the clear, as this device keeps it.
struct SpaceKeyPair {
    // Orders a space's pairs by generation alone.
    struct Comparator {
        enum class Order { forward, reverse };
        Order order = Order::forward;

        // The highest generation first.
        static Comparator newestFirst() noexcept { return Comparator{Order::reverse}; }
        ComparisonResult compare(const SpaceKeyPair& first, const SpaceKeyPair& second) const noexcept;
        // For sorting: whether the first pair sorts before the second.
        bool operator()(const SpaceKeyPair& first, const SpaceKeyPair& second) const noexcept {
            return compare(first, second) == ComparisonResult::orderedAscending;
        }

        friend bool operator==(const Comparator&, const Comparator&) = default;
        std::size_t hash() const noexcept { return std::hash<int>()(static_cast<int>(order)); }
    };

    Identifier id;
    Identifier spaceID;
    std::int64_t generation = 0;
    Data publicKey;
    Data privateKey;

    // The public half as it travels; the private key never leaves through it.
    RemotePublicKey remotePublicKey() const { return RemotePublicKey{id, spaceID, publicKey, generation}; }

    friend bool operator==(const SpaceKeyPair&, const SpaceKeyPair&) = default;
    std::size_t hash() const noexcept { return hashFields(id, spaceID, generation, publicKey, privateKey); }
};

}  // namespace quoril::Models
