#include "Platform/Foundation/PropertyListSerialization.hpp"

#include "Platform/Foundation/UTF8.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <type_traits>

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
                if (held == distantFuture || held == distantPast || fromReference < INT32_MIN || fromReference > INT32_MAX)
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
