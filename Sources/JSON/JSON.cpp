#include "JSON/JSON.hpp"

#include "JSON/UnicodeText.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <type_traits>

namespace quoril {

struct JSON::ArrayBox {
    std::atomic<std::size_t> references = 1;
    Array contents;
    std::size_t depth;
};

struct JSON::DictionaryBox {
    std::atomic<std::size_t> references = 1;
    Dictionary contents;
    std::size_t depth;
};

template <typename Box>
JSON::BoxReference<Box>::BoxReference(const BoxReference& other) noexcept : box_(other.box_) {
    if (box_) box_->references.fetch_add(1, std::memory_order_relaxed);
}

// The last holder deletes the box; acquire-release orders every holder's reads before that, and before
// a change in place by a holder that finds itself the only one.
template <typename Box>
JSON::BoxReference<Box>::~BoxReference() {
    if (box_ && box_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
}

template <typename Box>
bool JSON::BoxReference<Box>::isUnique() const noexcept {
    return box_->references.load(std::memory_order_acquire) == 1;
}

template class JSON::BoxReference<JSON::ArrayBox>;
template class JSON::BoxReference<JSON::DictionaryBox>;

namespace {

const char* errorCaseName(JSON::Error::Case errorCase) {
    switch (errorCase) {
        case JSON::Error::Case::dataCorrupted: return "dataCorrupted";
        case JSON::Error::Case::invalidValue: return "invalidValue";
        case JSON::Error::Case::tooDeeplyNested: return "tooDeeplyNested";
    }
    return "unknown";
}

std::size_t checkedDepth(std::size_t childDepth) {
    if (childDepth >= JSON::maximumDepth)
        throw JSON::Error(JSON::Error::Case::tooDeeplyNested, "Arrays and dictionaries nest deeper than " +
                                                                  std::to_string(JSON::maximumDepth) + " levels.");
    return childDepth + 1;
}

// The box of a value about to change, copied first when other values share it.
template <typename Reference>
auto& uniqueBox(Reference& reference) {
    using Box = std::remove_reference_t<decltype(*reference)>;
    if (!reference.isUnique())
        reference = Reference(new Box{.contents = reference->contents, .depth = reference->depth});
    return *reference;
}

std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4));
}

// A double's integer value when it has one in the signed 64-bit range, so that it equals (and hashes as)
// that integer.
std::optional<std::int64_t> exactInteger(double number) {
    // [-2^63, 2^63): both bounds are exact doubles, and NaN fails both comparisons.
    if (!(number >= -0x1p63 && number < 0x1p63) || number != std::trunc(number)) return std::nullopt;
    return static_cast<std::int64_t>(number);
}

bool keyLess(const JSON::Dictionary::value_type& member, std::string_view key) {
    return std::string_view(member.first) < key;
}

}  // namespace

JSON::Dictionary::Dictionary(std::vector<value_type> members) : members_(std::move(members)) {
    auto keyOrder = [](const value_type& left, const value_type& right) { return left.first < right.first; };
    // Text this system wrote is in key order already; an object of a few members is sorted in place, as
    // a stable sort's buffer would cost more than the sort.
    if (std::is_sorted(members_.begin(), members_.end(), keyOrder)) {
        bool repeated = std::adjacent_find(members_.begin(), members_.end(), [](const auto& left, const auto& right) {
                            return left.first == right.first;
                        }) != members_.end();
        if (!repeated) return;
    } else if (members_.size() <= 16) {
        for (auto next = members_.begin() + 1; next != members_.end(); ++next) {
            value_type member = std::move(*next);
            auto hole = next;
            for (; hole != members_.begin() && member.first < std::prev(hole)->first; --hole)
                *hole = std::move(*std::prev(hole));
            *hole = std::move(member);
        }
    } else {
        std::stable_sort(members_.begin(), members_.end(), keyOrder);
    }
    // Of each run of one key, the last member (the later one, as the sort is stable) stays.
    auto kept = members_.begin();
    for (auto member = members_.begin(); member != members_.end(); ++member) {
        auto next = std::next(member);
        if (next != members_.end() && next->first == member->first) continue;
        if (kept != member) *kept = std::move(*member);
        ++kept;
    }
    members_.erase(kept, members_.end());
}

std::vector<JSON::Dictionary::value_type>::iterator JSON::Dictionary::lowerBound(std::string_view key) noexcept {
    return std::lower_bound(members_.begin(), members_.end(), key, keyLess);
}

JSON::Dictionary::const_iterator JSON::Dictionary::find(std::string_view key) const noexcept {
    auto found = std::lower_bound(members_.begin(), members_.end(), key, keyLess);
    return found != members_.end() && found->first == key ? found : members_.end();
}

std::pair<JSON::Dictionary::const_iterator, bool> JSON::Dictionary::emplace(std::string key, JSON value) {
    // Members written in key order (as records write them) go to the end without a search.
    auto position = members_.empty() || members_.back().first < key ? members_.end() : lowerBound(key);
    if (position != members_.end() && position->first == key) return {position, false};
    return {members_.emplace(position, std::move(key), std::move(value)), true};
}

void JSON::Dictionary::insert_or_assign(std::string key, JSON value) {
    auto position = members_.empty() || members_.back().first < key ? members_.end() : lowerBound(key);
    if (position != members_.end() && position->first == key)
        position->second = std::move(value);
    else
        members_.emplace(position, std::move(key), std::move(value));
}

std::size_t JSON::Dictionary::erase(std::string_view key) noexcept {
    auto position = lowerBound(key);
    if (position == members_.end() || position->first != key) return 0;
    members_.erase(position);
    return 1;
}

JSON::Error::Error(Case errorCase, std::string debugDescription)
    : quoril::Error("JSON.Error", static_cast<std::int64_t>(errorCase), errorCaseName(errorCase)),
      errorCase_(errorCase),
      debugDescription_(std::move(debugDescription)) {}

JSON JSON::array(Array elements) {
    std::size_t childDepth = 0;
    for (const JSON& element : elements) childDepth = std::max(childDepth, element.depth());
    std::size_t depth = checkedDepth(childDepth);
    return JSON(std::in_place_index<0>, new ArrayBox{.contents = std::move(elements), .depth = depth});
}

JSON JSON::dictionary(Dictionary entries) {
    std::size_t childDepth = 0;
    for (const auto& [key, value] : entries) childDepth = std::max(childDepth, value.depth());
    std::size_t depth = checkedDepth(childDepth);
    return JSON(std::in_place_index<2>, new DictionaryBox{.contents = std::move(entries), .depth = depth});
}

JSON JSON::dictionary(std::initializer_list<std::pair<std::string_view, JSON>> entries) {
    std::vector<Dictionary::value_type> members;
    members.reserve(entries.size());
    for (const auto& [key, value] : entries) members.emplace_back(std::string(key), value);
    return JSON::dictionary(Dictionary(std::move(members)));
}

std::size_t JSON::depth() const noexcept {
    switch (kind()) {
        case Kind::array: return std::get<0>(value_)->depth;
        case Kind::dictionary: return std::get<2>(value_)->depth;
        default: return 0;
    }
}

std::optional<bool> JSON::boolValue() const noexcept {
    if (auto value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> JSON::doubleValue() const noexcept {
    if (auto value = std::get_if<double>(&value_)) return *value;
    if (auto value = std::get_if<integerIndex>(&value_)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<std::int64_t> JSON::integerValue() const noexcept {
    if (auto value = std::get_if<integerIndex>(&value_)) return *value;
    auto value = std::get_if<double>(&value_);
    // (-2^63, 2^63): both bounds are exact doubles, and NaN fails both comparisons.
    if (!value || !(*value > -0x1p63 && *value < 0x1p63)) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

const std::string* JSON::stringValue() const noexcept {
    return std::get_if<std::string>(&value_);
}

const JSON::Array* JSON::arrayValue() const noexcept {
    if (auto box = std::get_if<0>(&value_)) return &(*box)->contents;
    return nullptr;
}

const JSON::Dictionary* JSON::dictionaryValue() const noexcept {
    if (auto box = std::get_if<2>(&value_)) return &(*box)->contents;
    return nullptr;
}

const JSON* JSON::find(std::string_view key) const noexcept {
    const Dictionary* entries = dictionaryValue();
    if (!entries) return nullptr;
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<bool> JSON::boolValue(std::string_view key) const noexcept {
    const JSON* value = find(key);
    return value ? value->boolValue() : std::nullopt;
}

std::optional<double> JSON::doubleValue(std::string_view key) const noexcept {
    const JSON* value = find(key);
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<std::int64_t> JSON::intValue(std::string_view key) const noexcept {
    const JSON* value = find(key);
    return value ? value->integerValue() : std::nullopt;
}

const std::string* JSON::stringValue(std::string_view key) const noexcept {
    const JSON* value = find(key);
    return value ? value->stringValue() : nullptr;
}

const JSON::Array* JSON::arrayValue(std::string_view key) const noexcept {
    const JSON* value = find(key);
    return value ? value->arrayValue() : nullptr;
}

const JSON::Dictionary* JSON::dictionaryValue(std::string_view key) const noexcept {
    const JSON* value = find(key);
    return value ? value->dictionaryValue() : nullptr;
}

const JSON* JSON::element(std::int64_t index) const noexcept {
    const Array* elements = arrayValue();
    if (!elements || index < 0 || static_cast<std::uint64_t>(index) >= elements->size()) return nullptr;
    return &(*elements)[static_cast<std::size_t>(index)];
}

void JSON::set(std::string_view key, JSON value) {
    auto box = std::get_if<2>(&value_);
    if (!box) return;
    std::size_t depth = std::max((*box)->depth, checkedDepth(value.depth()));
    DictionaryBox& changed = uniqueBox(*box);
    changed.contents.insert_or_assign(std::string(key), std::move(value));
    changed.depth = depth;
}

std::optional<JSON> JSON::removeValue(std::string_view key) {
    auto box = std::get_if<2>(&value_);
    if (!box) return std::nullopt;
    auto found = (*box)->contents.find(key);
    if (found == (*box)->contents.end()) return std::nullopt;
    JSON removed = found->second;
    uniqueBox(*box).contents.erase(key);
    return removed;
}

void JSON::setElement(std::int64_t index, JSON value) {
    auto box = std::get_if<0>(&value_);
    if (!box || index < 0 || static_cast<std::uint64_t>(index) >= (*box)->contents.size()) return;
    std::size_t depth = std::max((*box)->depth, checkedDepth(value.depth()));
    ArrayBox& changed = uniqueBox(*box);
    changed.contents[static_cast<std::size_t>(index)] = std::move(value);
    changed.depth = depth;
}

namespace {

// Numbers compare by exact value: an integer equals a double only when the double is that integer.
bool numbersEqual(const std::variant<double, std::int64_t>& left, const std::variant<double, std::int64_t>& right) {
    if (auto leftInteger = std::get_if<std::int64_t>(&left)) {
        if (auto rightInteger = std::get_if<std::int64_t>(&right)) return *leftInteger == *rightInteger;
        return exactInteger(std::get<double>(right)) == *leftInteger;
    }
    if (auto rightInteger = std::get_if<std::int64_t>(&right))
        return exactInteger(std::get<double>(left)) == *rightInteger;
    return std::get<double>(left) == std::get<double>(right);
}

}  // namespace

std::variant<double, std::int64_t> JSON::number() const noexcept {
    if (auto value = std::get_if<integerIndex>(&value_)) return *value;
    return std::get<double>(value_);
}

bool operator==(const JSON& left, double right) noexcept {
    return left.kind() == JSON::Kind::number && numbersEqual(left.number(), right);
}

bool operator==(const JSON& left, const JSON& right) noexcept {
    if (left.kind() != right.kind()) return false;
    switch (left.kind()) {
        case JSON::Kind::array: {
            // No shortcut for a shared box: NaN inside it is unequal to itself.
            return *left.arrayValue() == *right.arrayValue();
        }
        case JSON::Kind::boolean: return std::get<bool>(left.value_) == std::get<bool>(right.value_);
        case JSON::Kind::dictionary: {
            return *left.dictionaryValue() == *right.dictionaryValue();
        }
        case JSON::Kind::number: return numbersEqual(left.number(), right.number());
        case JSON::Kind::null: return true;
        case JSON::Kind::string:
            return UnicodeText::canonicallyEqual(std::get<std::string>(left.value_),
                                                 std::get<std::string>(right.value_));
    }
    return false;
}

bool operator==(const JSON& json, std::string_view value) noexcept {
    const std::string* text = json.stringValue();
    return text && UnicodeText::canonicallyEqual(*text, value);
}

std::size_t JSON::hash() const noexcept {
    std::size_t seed = static_cast<std::size_t>(kind());
    switch (kind()) {
        case Kind::array:
            seed = mix(seed, arrayValue()->size());
            for (const JSON& element : *arrayValue()) seed = mix(seed, element.hash());
            return seed;
        case Kind::boolean: return mix(seed, std::get<bool>(value_));
        case Kind::dictionary:
            // Equal dictionaries hold the same keys (by bytes), which the map keeps in one order.
            for (const auto& [key, value] : *dictionaryValue())
                seed = mix(mix(seed, std::hash<std::string>()(key)), value.hash());
            return seed;
        case Kind::number: {
            // Equal numbers hash alike: an integral double as its integer, others by their bits.
            auto number = this->number();
            if (auto integer = std::get_if<std::int64_t>(&number)) return mix(seed, static_cast<std::size_t>(*integer));
            double value = std::get<double>(number);
            if (auto integer = exactInteger(value)) return mix(seed, static_cast<std::size_t>(*integer));
            return mix(seed, std::bit_cast<std::uint64_t>(value));
        }
        case Kind::null: return seed;
        case Kind::string: return mix(seed, UnicodeText::canonicalHash(std::get<std::string>(value_)));
    }
    return seed;
}

}  // namespace quoril
