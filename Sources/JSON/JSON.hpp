#pragma once

#include "Platform/Error/Error.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quoril {

// The integer types a JSON number is made from and compared with (bool and char are not numbers).
template <typename T>
concept JSONInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// The system's in-memory JSON value. A number is a signed 64-bit integer when it was written or built as one
// that fits, otherwise a double; both are one kind, and compare by their exact values. Arrays and dictionaries
// sit in boxes shared by copies, so copies are cheap, and a change to one copy never shows in another
// (copy-on-write).
//
// Strings compare and hash under Unicode canonical equivalence; dictionary keys are compared by their bytes.
// No value nests deeper than maximumDepth arrays and dictionaries: decoding deeper text fails, and building
// a deeper value throws Error(tooDeeplyNested), so equality, hashing, encoding and destruction stay bounded.
class JSON {
public:
    enum class Kind { array, boolean, dictionary, number, null, string };
    using Array = std::vector<JSON>;

    // The members of a JSON object, kept in one vector sorted by the bytes of their keys: lookups are a
    // binary search by string_view, iteration is in key order (the order of the encoded text), and a parsed
    // object costs one allocation rather than one per member.
    class Dictionary {
    public:
        using value_type = std::pair<std::string, JSON>;
        using const_iterator = std::vector<value_type>::const_iterator;
        using iterator = const_iterator;

        Dictionary() = default;
        // Members in any order; of a repeated key, the later member wins.
        explicit Dictionary(std::vector<value_type> members);
        Dictionary(std::initializer_list<value_type> members) : Dictionary(std::vector<value_type>(members)) {}

        std::size_t size() const noexcept { return members_.size(); }
        bool empty() const noexcept { return members_.empty(); }
        const_iterator begin() const noexcept { return members_.begin(); }
        const_iterator end() const noexcept { return members_.end(); }

        const_iterator find(std::string_view key) const noexcept;
        bool contains(std::string_view key) const noexcept { return find(key) != end(); }
        std::size_t count(std::string_view key) const noexcept { return contains(key) ? 1 : 0; }

        // Adds the member unless the key is present; the bool tells whether it was added.
        std::pair<const_iterator, bool> emplace(std::string key, JSON value);
        // Adds the member, or replaces the value of a present key.
        void insert_or_assign(std::string key, JSON value);
        // Removes the key; gives how many members went (0 or 1).
        std::size_t erase(std::string_view key) noexcept;

        friend bool operator==(const Dictionary& left, const Dictionary& right) noexcept {
            return left.members_ == right.members_;
        }

    private:
        // The first member whose key is not less than the given one.
        std::vector<value_type>::iterator lowerBound(std::string_view key) noexcept;

        std::vector<value_type> members_;
    };

    class Error : public quoril::Error {
    public:
        enum class Case {
            dataCorrupted,    // decoding: the text is not JSON, or nests too deep
            invalidValue,     // encoding: a value that cannot be written (a number that is not finite)
            tooDeeplyNested,  // building a value deeper than maximumDepth
        };

        Error(Case errorCase, std::string debugDescription);
        Case errorCase() const noexcept { return errorCase_; }
        const std::string& debugDescription() const noexcept { return debugDescription_; }

    private:
        Case errorCase_;
        std::string debugDescription_;
    };

    static constexpr std::size_t maximumDepth = 512;

    // Literal forms: null, booleans, numbers (an integer above the signed 64-bit range becomes a double),
    // strings.
    JSON() noexcept : value_(std::in_place_type<std::nullptr_t>) {}
    JSON(std::nullptr_t) noexcept : JSON() {}
    JSON(bool value) noexcept : value_(std::in_place_type<bool>, value) {}
    template <JSONInteger Integer>
    JSON(Integer value) : value_(integerStorage(value)) {}
    template <std::floating_point Floating>
    JSON(Floating value) : value_(std::in_place_type<double>, static_cast<double>(value)) {}
    JSON(std::string value) noexcept : value_(std::in_place_type<std::string>, std::move(value)) {}
    JSON(std::string_view value) : value_(std::in_place_type<std::string>, value) {}
    JSON(const char* value) : value_(std::in_place_type<std::string>, value) {}
    // A character is a one-character text, not its code as a number.
    JSON(char value) : value_(std::in_place_type<std::string>, 1, value) {}

    static JSON array(Array elements = {});
    static JSON dictionary(Dictionary entries = {});
    // A dictionary literal: when a key repeats, the later entry wins.
    static JSON dictionary(std::initializer_list<std::pair<std::string_view, JSON>> entries);

    Kind kind() const noexcept {
        return value_.index() == integerIndex ? Kind::number : static_cast<Kind>(value_.index());
    }
    bool isArray() const noexcept { return kind() == Kind::array; }
    bool isObject() const noexcept { return kind() == Kind::dictionary; }
    bool isNull() const noexcept { return kind() == Kind::null; }
    // A number held as a signed 64-bit integer (written or built as one), not as a double.
    bool isInteger() const noexcept { return value_.index() == integerIndex; }

    // Typed views: absent (or null) unless the value is of that kind. A number is never a boolean or a
    // text, and a boolean is never a number.
    std::optional<bool> boolValue() const noexcept;
    // The number as a double (an integer beyond 2^53 rounds to the nearest double).
    std::optional<double> doubleValue() const noexcept;
    // An integer exactly; a double truncated toward zero, absent when it is NaN, infinite or not strictly
    // inside (-2^63, 2^63): a double at -2^63 may stand for a literal below the signed 64-bit range.
    std::optional<std::int64_t> integerValue() const noexcept;
    const std::string* stringValue() const noexcept;
    const Array* arrayValue() const noexcept;
    const Dictionary* dictionaryValue() const noexcept;

    // Keyed reads: the entry of a dictionary (a stored null is present), absent for a missing key and on
    // any other kind. The typed reads apply the typed views above to the entry.
    const JSON* find(std::string_view key) const noexcept;
    std::optional<bool> boolValue(std::string_view key) const noexcept;
    std::optional<double> doubleValue(std::string_view key) const noexcept;
    std::optional<std::int64_t> intValue(std::string_view key) const noexcept;
    const std::string* stringValue(std::string_view key) const noexcept;
    const Array* arrayValue(std::string_view key) const noexcept;
    const Dictionary* dictionaryValue(std::string_view key) const noexcept;

    // The element of an array at 0 <= index < count; absent otherwise and on any other kind.
    const JSON* element(std::int64_t index) const noexcept;

    // Keyed writes change a dictionary only; on any other kind they do nothing. Writing absent stores null
    // (the key stays); only removeValue deletes a key.
    void set(std::string_view key, JSON value);
    template <typename Value>
    void set(std::string_view key, std::optional<Value> value) {
        set(key, value ? JSON(std::move(*value)) : JSON());
    }
    // Removes the key of a dictionary and gives what it held; absent for a missing key or another kind.
    std::optional<JSON> removeValue(std::string_view key);
    // Replaces an element of an array; an index outside the array, or another kind, changes nothing.
    void setElement(std::int64_t index, JSON value);

    // Reads one JSON text (RFC 8259, UTF-8, nothing after the value); throws Error(dataCorrupted).
    static JSON decode(std::string_view text);
    // Compact JSON text with object keys sorted by their bytes, "/" written as "\/", integers exactly,
    // integral doubles without a fraction and others in their shortest exact form. Throws Error(invalidValue)
    // for a number that is not finite and for a text or key that is not valid UTF-8.
    std::string encode() const;
    // The same text for logs, with non-finite numbers written as nan, inf and -inf.
    std::string description() const;

    friend bool operator==(const JSON& left, const JSON& right) noexcept;
    // Comparisons with plain values: true only for a value of that kind. Integers compare with the number
    // truncated toward zero (3 == 3.7), doubles by exact value (IEEE equality between doubles), nullptr
    // with null.
    friend bool operator==(const JSON& json, bool value) noexcept { return json.boolValue() == value; }
    friend bool operator==(const JSON& json, double value) noexcept;
    template <JSONInteger Integer>
    friend bool operator==(const JSON& json, Integer value) noexcept {
        auto integer = json.integerValue();
        return integer && std::in_range<std::int64_t>(value) && *integer == static_cast<std::int64_t>(value);
    }
    friend bool operator==(const JSON& json, std::string_view value) noexcept;
    friend bool operator==(const JSON& json, const std::string& value) noexcept {
        return json == std::string_view(value);
    }
    friend bool operator==(const JSON& json, const char* value) noexcept { return json == std::string_view(value); }
    friend bool operator==(const JSON& json, std::nullptr_t) noexcept { return json.isNull(); }

    std::size_t hash() const noexcept;

private:
    struct ArrayBox;
    struct DictionaryBox;

    // One holder's reference to a box that counts its holders. A box with a single holder is changed in
    // place; a shared one is copied first.
    template <typename Box>
    class BoxReference {
    public:
        explicit BoxReference(Box* box) noexcept : box_(box) {}
        BoxReference(const BoxReference& other) noexcept;
        BoxReference(BoxReference&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
        BoxReference& operator=(BoxReference other) noexcept {
            std::swap(box_, other.box_);
            return *this;
        }
        ~BoxReference();

        Box* operator->() const noexcept { return box_; }
        Box& operator*() const noexcept { return *box_; }
        bool isUnique() const noexcept;

    private:
        Box* box_;
    };

    // The first six alternatives are in the order of Kind; an integer is a number too.
    using Storage = std::variant<BoxReference<ArrayBox>, bool, BoxReference<DictionaryBox>, double, std::nullptr_t,
                                 std::string, std::int64_t>;
    static constexpr std::size_t integerIndex = 6;

    template <JSONInteger Integer>
    static Storage integerStorage(Integer value) noexcept {
        if (std::in_range<std::int64_t>(value)) return Storage(std::in_place_index<integerIndex>, value);
        return Storage(std::in_place_type<double>, static_cast<double>(value));
    }

    template <std::size_t index, typename Box>
    JSON(std::in_place_index_t<index> kind, Box* box) : value_(kind, box) {}
    // A number's value as stored (the value is a number).
    std::variant<double, std::int64_t> number() const noexcept;
    // How many arrays and dictionaries nest in this value (0 for the others); an upper bound after changes.
    std::size_t depth() const noexcept;

    Storage value_;
};

}  // namespace quoril

template <>
struct std::hash<quoril::JSON> {
    std::size_t operator()(const quoril::JSON& json) const noexcept { return json.hash(); }
};
