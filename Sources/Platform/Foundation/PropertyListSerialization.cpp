#include "Platform/Foundation/PropertyListSerialization.hpp"

#include "Platform/Foundation/UTF8.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quoril {
namespace {

using Case = PropertyListSerialization::Error::Case;

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct MallocDeleter {
    void operator()(char* text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocDeleter>;

constexpr std::int64_t referenceDateSeconds = 978'307'200;  // 2001-01-01T00:00:00Z

// Nesting past this is refused, so that a hostile file cannot exhaust the stack.
constexpr int maximumDepth = 512;

// libplist 2.2 hands dictionary keys out only through a getter that asserts the key holds no NUL, so a binary
// list with such a key would abort the process. The keys are looked at here, in the file itself, before libplist
// reads it: every dictionary object in the offset table, each key it refers to. Such a list is refused, as
// neither form we write could carry the key either.
class BinaryKeyScan {
public:
    explicit BinaryKeyScan(std::span<const std::uint8_t> data) : data_(data) {}

    // True when some dictionary key holds a NUL, or when a dictionary's keys cannot be told (a file libplist
    // must refuse anyway).
    bool hasUnreadableKey() {
        constexpr std::size_t headerSize = 8, trailerSize = 32;
        if (data_.size() < headerSize + trailerSize) return false;
        const std::size_t trailer = data_.size() - trailerSize;
        offsetSize_ = data_[trailer + 6];
        referenceSize_ = data_[trailer + 7];
        const auto objectCount = bigEndian(trailer + 8, 8);
        const auto tableOffset = bigEndian(trailer + 24, 8);
        if (!objectCount || !tableOffset || offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 ||
            referenceSize_ > 8)
            return false;
        objectCount_ = *objectCount;
        if (*tableOffset > trailer || objectCount_ > (trailer - *tableOffset) / offsetSize_) return false;
        tableOffset_ = static_cast<std::size_t>(*tableOffset);
        for (std::uint64_t object = 0; object < objectCount_; ++object) {
            auto offset = objectOffset(object);
            if (!offset || *offset >= data_.size() || data_[*offset] >> 4 != 0xD) continue;
            auto count = lengthAt(*offset);
            if (!count) return true;
            const auto [keys, length] = *count;
            if (length > data_.size() / referenceSize_ || keys + length * referenceSize_ > data_.size()) return true;
            for (std::uint64_t i = 0; i < length; ++i) {
                auto reference = bigEndian(keys + static_cast<std::size_t>(i) * referenceSize_, referenceSize_);
                if (!reference || *reference >= objectCount_) return true;
                auto keyOffset = objectOffset(*reference);
                if (!keyOffset || *keyOffset >= data_.size() || keyHoldsNUL(*keyOffset)) return true;
            }
        }
        return false;
    }

private:
    std::optional<std::uint64_t> bigEndian(std::size_t offset, std::size_t width) const {
        if (offset > data_.size() || width > data_.size() - offset) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | data_[offset + i];
        return value;
    }

    std::optional<std::size_t> objectOffset(std::uint64_t object) const {
        auto offset = bigEndian(tableOffset_ + static_cast<std::size_t>(object) * offsetSize_, offsetSize_);
        if (!offset || *offset >= data_.size()) return std::nullopt;
        return static_cast<std::size_t>(*offset);
    }

    // The count of the object at offset, from its marker's low bits or the integer that follows, and where its
    // contents begin.
    std::optional<std::pair<std::size_t, std::uint64_t>> lengthAt(std::size_t offset) const {
        const std::uint8_t low = data_[offset] & 0x0F;
        if (low != 0x0F) return std::pair<std::size_t, std::uint64_t>{offset + 1, low};
        if (offset + 1 >= data_.size() || data_[offset + 1] >> 4 != 0x1) return std::nullopt;
        const std::size_t width = std::size_t{1} << (data_[offset + 1] & 0x0F);
        if (width > 16) return std::nullopt;
        // A 16-byte integer keeps its value in the low eight bytes.
        const std::size_t skip = width > 8 ? width - 8 : 0;
        auto value = bigEndian(offset + 2 + skip, width - skip);
        if (!value) return std::nullopt;
        return std::pair<std::size_t, std::uint64_t>{offset + 2 + width, *value};
    }

    bool keyHoldsNUL(std::size_t offset) const {
        const std::uint8_t kind = data_[offset] >> 4;
        // ASCII (5), UTF-16 (6) and UTF-8 (7) strings; anything else is no key and libplist refuses it.
        if (kind < 0x5 || kind > 0x7) return false;
        auto count = lengthAt(offset);
        if (!count) return true;
        const auto [begin, length] = *count;
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (begin > data_.size() || length > (data_.size() - begin) / unit) return true;
        for (std::uint64_t i = 0; i < length; ++i) {
            const std::size_t at = begin + static_cast<std::size_t>(i * unit);
            if (data_[at] == 0 && (unit == 1 || data_[at + 1] == 0)) return true;
        }
        return false;
    }

    std::span<const std::uint8_t> data_;
    std::size_t offsetSize_ = 0, referenceSize_ = 0, tableOffset_ = 0;
    std::uint64_t objectCount_ = 0;
};

PropertyList fromNode(plist_t node, int depth) {
    if (depth > maximumDepth) throw PropertyListSerialization::Error(Case::readCorrupt);
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return {value != 0};
        }
        case PLIST_UINT: {
            // libplist keeps integers as their 64-bit pattern: negative ones come back through the cast.
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return {static_cast<std::int64_t>(value)};
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return {value};
        }
        case PLIST_STRING: {
            // By pointer and length: libplist's copying getter asserts that the text holds no NUL, which a
            // binary list may well carry.
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return {text ? std::string(text, length) : std::string()};
        }
        case PLIST_DATA: {
            char* raw = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &raw, &length);
            MallocText bytes(raw);
            auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
            return {bytes ? Data(begin, begin + length) : Data()};
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // libplist keeps a date as a double and hands it over as 32-bit seconds: a date beyond them, or one
            // that is not a number, comes out as the lowest second. That second is refused as a whole rather than
            // read as a date the list never held (the writer refuses it too, so nothing we write is lost).
            if (seconds == INT32_MIN) throw PropertyListSerialization::Error(Case::readCorrupt);
            // libplist truncates a date before 2001 toward zero and hands its fraction over without the sign:
            // whole seconds below zero with a fraction lie that fraction further back.
            if (seconds < 0 && microseconds > 0) microseconds = -microseconds;
            // 32-bit seconds from 2001 always lie inside what Date holds.
            return {Date(std::chrono::seconds(referenceDateSeconds + seconds) + std::chrono::microseconds(microseconds))};
        }
        case PLIST_ARRAY: {
            PropertyList::Array array;
            std::uint32_t count = plist_array_get_size(node);
            for (std::uint32_t index = 0; index < count; ++index)
                array.push_back(fromNode(plist_array_get_item(node, index), depth + 1));
            return {std::move(array)};
        }
        case PLIST_DICT: {
            PropertyList::Dictionary dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
            while (true) {
                char* rawKey = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &rawKey, &item);
                MallocText key(rawKey);
                if (!item) break;
                dictionary.insert_or_assign(std::string(key ? key.get() : ""), fromNode(item, depth + 1));
            }
            return {std::move(dictionary)};
        }
        default: throw PropertyListSerialization::Error(Case::readCorrupt);
    }
}

Node toNode(const PropertyList& value, int depth) {
    if (depth > maximumDepth) throw PropertyListSerialization::Error(Case::writeInvalid);
    auto checkedText = [](const std::string& text) {
        if (!isValidUTF8(text) || text.find('\0') != std::string::npos)
            throw PropertyListSerialization::Error(Case::writeInvalid);
        return text.c_str();
    };
    return std::visit(
        [&](const auto& held) -> Node {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>) {
                return Node(plist_new_bool(held ? 1 : 0));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                if (held < 0) throw PropertyListSerialization::Error(Case::writeInvalid);
                return Node(plist_new_uint(static_cast<std::uint64_t>(held)));
            } else if constexpr (std::is_same_v<T, double>) {
                return Node(plist_new_real(held));
            } else if constexpr (std::is_same_v<T, std::string>) {
                return Node(plist_new_string(checkedText(held)));
            } else if constexpr (std::is_same_v<T, Data>) {
                return Node(plist_new_data(reinterpret_cast<const char*>(held.data()), held.size()));
            } else if constexpr (std::is_same_v<T, Date>) {
                auto sinceEpoch = held.time_since_epoch();
                auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
                std::int64_t fromReference = seconds.count() - referenceDateSeconds;
                if (held == distantFuture || held == distantPast || fromReference <= INT32_MIN || fromReference > INT32_MAX)
                    throw PropertyListSerialization::Error(Case::writeInvalid);
                auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch - seconds).count();
                return Node(plist_new_date(static_cast<std::int32_t>(fromReference), static_cast<std::int32_t>(microseconds)));
            } else if constexpr (std::is_same_v<T, PropertyList::Array>) {
                Node array(plist_new_array());
                for (const auto& element : held) plist_array_append_item(array.get(), toNode(element, depth + 1).release());
                return array;
            } else {
                Node dictionary(plist_new_dict());
                for (const auto& [key, element] : held) {
                    // The key is checked before the value is handed over, so a refused key leaks nothing.
                    const char* checkedKey = checkedText(key);
                    Node child = toNode(element, depth + 1);
                    plist_dict_set_item(dictionary.get(), checkedKey, child.release());
                }
                return dictionary;
            }
        },
        value.value);
}

}  // namespace

const PropertyList* PropertyList::find(std::string_view key) const {
    const auto* dictionary = get<Dictionary>();
    if (!dictionary) return nullptr;
    auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}

PropertyListSerialization::Error::Error(Case errorCase)
    : quoril::Error(CocoaError::domain, static_cast<std::int64_t>(errorCase),
                    errorCase == Case::readCorrupt ? "propertyListReadCorrupt" : "propertyListWriteInvalid"),
      errorCase_(errorCase) {}

PropertyList PropertyListSerialization::propertyList(std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > UINT32_MAX) throw Error(Case::readCorrupt);
    if (plist_is_binary(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size())) &&
        BinaryKeyScan(data).hasUnreadableKey())
        throw Error(Case::readCorrupt);
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &raw);
    Node root(raw);
    if (!root) throw Error(Case::readCorrupt);
    return fromNode(root.get(), 0);
}

Data PropertyListSerialization::data(const PropertyList& propertyList, Format format) {
    Node root = toNode(propertyList, 0);
    char* raw = nullptr;
    std::uint32_t length = 0;
    if (format == Format::xml)
        plist_to_xml(root.get(), &raw, &length);
    else
        plist_to_bin(root.get(), &raw, &length);
    MallocText bytes(raw);
    if (!bytes) throw Error(Case::writeInvalid);
    auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
    return Data(begin, begin + length);
}

}  // namespace quoril
