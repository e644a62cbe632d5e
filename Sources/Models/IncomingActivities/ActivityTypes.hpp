#pragma once

#include "Models/Coding/Hashing.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quoril::Models {

// One kind's process-wide set of supported wire types: read by every reader of a log page, replaced as a
// whole (never changed in place), so readers on any thread see either the old set or the new one.
class ActivityTypes {
public:
    using Set = std::set<std::string, std::less<>>;

    template <std::size_t count>
    explicit ActivityTypes(const std::array<std::string_view, count>& wireTypes)
        : current_(std::make_shared<const Set>(wireTypes.begin(), wireTypes.end())) {}

    std::shared_ptr<const Set> current() const {
        std::lock_guard lock(mutex_);
        return current_;
    }
    bool contains(std::string_view wireType) const { return current()->contains(wireType); }
    void replace(Set types) {
        auto replacement = std::make_shared<const Set>(std::move(types));
        std::lock_guard lock(mutex_);
        current_.swap(replacement);  // the old set is released outside the lock
    }

private:
    // A mutex rather than std::atomic<std::shared_ptr>: this library's atomic load releases its internal lock
    // with relaxed order, so a load is not ordered before the next store.
    mutable std::mutex mutex_;
    std::shared_ptr<const Set> current_;
};

// The case index of a wire type or event name in a kind's table (in case order): exact, case-sensitive.
template <std::size_t count>
std::optional<std::size_t> caseIndex(const std::array<std::string_view, count>& names, std::string_view name) {
    for (std::size_t index = 0; index < count; ++index)
        if (names[index] == name) return index;
    return std::nullopt;
}

// The alternative at `index` of a kind's variant, made by that alternative's static read(context).
template <typename Variant, typename Context>
Variant readCase(std::size_t index, Context& context) {
    return [&]<std::size_t... indices>(std::index_sequence<indices...>) {
        using Reader = Variant (*)(Context&);
        static constexpr Reader readers[] = {+[](Context& from) -> Variant {
            return std::variant_alternative_t<indices, Variant>::read(from);
        }...};
        return readers[index](context);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// A case's hash: its index, then its payload's own hash.
template <typename... Cases>
std::size_t caseHash(const std::variant<Cases...>& value) noexcept {
    std::size_t seed = value.index();
    std::visit([&](const auto& payload) { hashCombine(seed, payload.hash()); }, value);
    return seed;
}

}  // namespace quoril::Models
