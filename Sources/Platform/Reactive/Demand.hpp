#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace quoril {

// How many more values a subscriber is ready for: none, a count, or unlimited. Adding saturates at
// unlimited, unlimited is never lowered, and a finite demand drops by one per value sent.
class Demand {
public:
    static constexpr Demand none() { return Demand(0); }
    static constexpr Demand unlimited() { return Demand(unlimitedRaw); }
    // A count that does not fit below the unlimited marker is unlimited.
    static constexpr Demand max(std::uint64_t count) { return Demand(count); }

    constexpr bool isUnlimited() const { return raw_ == unlimitedRaw; }
    constexpr bool isNone() const { return raw_ == 0; }
    // The finite count; meaningless for unlimited.
    constexpr std::uint64_t count() const { return raw_; }
    constexpr std::uint64_t raw() const { return raw_; }
    static constexpr Demand fromRaw(std::uint64_t raw) { return Demand(raw); }

    friend constexpr Demand operator+(Demand a, Demand b) {
        if (a.isUnlimited() || b.isUnlimited()) return unlimited();
        if (a.raw_ > unlimitedRaw - b.raw_) return unlimited();
        return Demand(a.raw_ + b.raw_);
    }
    // Unlimited minus anything stays unlimited; a finite demand never drops below none.
    friend constexpr Demand operator-(Demand a, Demand b) {
        if (a.isUnlimited()) return a;
        if (b.isUnlimited() || b.raw_ >= a.raw_) return none();
        return Demand(a.raw_ - b.raw_);
    }
    constexpr Demand& operator+=(Demand other) { return *this = *this + other; }
    constexpr Demand& operator-=(Demand other) { return *this = *this - other; }
    // One value sent.
    constexpr void consumeOne() {
        if (!isUnlimited() && raw_ > 0) --raw_;
    }

    friend constexpr bool operator==(Demand, Demand) = default;
    // Unlimited is greater than every count.
    friend constexpr auto operator<=>(Demand a, Demand b) { return a.raw_ <=> b.raw_; }

private:
    static constexpr std::uint64_t unlimitedRaw = std::numeric_limits<std::uint64_t>::max();
    constexpr explicit Demand(std::uint64_t raw) : raw_(raw) {}
    std::uint64_t raw_;
};

// A demand shared between a subscriber's thread (requests) and the delivering thread (consumption),
// for paths where a lock per value would cost too much.
class AtomicDemand {
public:
    void add(Demand demand) {
        auto current = raw_.load(std::memory_order_relaxed);
        if (Demand::fromRaw(current).isUnlimited()) return;
        while (!raw_.compare_exchange_weak(current, (Demand::fromRaw(current) + demand).raw(),
                                           std::memory_order_acq_rel)) {
        }
    }
    // Takes one unit for a value about to be sent; false when there is none.
    bool take() {
        auto current = raw_.load(std::memory_order_acquire);
        for (;;) {
            const auto demand = Demand::fromRaw(current);
            if (demand.isUnlimited()) return true;
            if (demand.isNone()) return false;
            if (raw_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) return true;
        }
    }
    Demand load() const { return Demand::fromRaw(raw_.load(std::memory_order_acquire)); }

private:
    std::atomic<std::uint64_t> raw_{0};
};

}  // namespace quoril
