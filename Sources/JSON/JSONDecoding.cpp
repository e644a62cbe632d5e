#include "JSON/JSON.hpp"

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace quoril {
namespace {

// Builds a JSON value from nlohmann's event parser, one open array or dictionary per frame: the path for the
// rare text whose integers lie beyond the 64-bit ranges, which simdjson refuses and JSON allows (they become
// doubles).
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        if (!std::isfinite(value)) return fail("Number " + text + " is not representable.");
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return fail("Binary values are not JSON."); }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& key) override {
        frames_.back().key = std::move(key);
        return true;
    }
    bool end_object() override { return close(JSON::dictionary(JSON::Dictionary(std::move(frames_.back().members)))); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(JSON::array(std::move(frames_.back().elements))); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        return fail(error.what());
    }

    JSON& result() { return result_; }
    const std::string& failure() const { return failure_; }

private:
    struct Frame {
        bool isArray;
        JSON::Array elements;
        std::vector<JSON::Dictionary::value_type> members;
        std::string key;
    };

    bool open(bool isArray) {
        if (frames_.size() >= JSON::maximumDepth)
            return fail("Arrays and dictionaries nest deeper than " + std::to_string(JSON::maximumDepth) + " levels.");
        frames_.push_back(Frame{isArray, {}, {}, {}});
        return true;
    }

    bool close(JSON&& value) {
        frames_.pop_back();
        return add(std::move(value));
    }

    // Builds the value in its place (an array slot or a dictionary entry).
    template <typename Value>
    bool add(Value&& value) {
        if (frames_.empty()) {
            result_ = JSON(std::forward<Value>(value));
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.isArray)
            frame.elements.emplace_back(std::forward<Value>(value));
        else
            frame.members.emplace_back(std::move(frame.key), JSON(std::forward<Value>(value)));
        return true;
    }

    bool fail(std::string description) {
        failure_ = std::move(description);
        return false;
    }

    std::vector<Frame> frames_;
    JSON result_;
    std::string failure_;
};

JSON decodeWithBuilder(std::string_view text) {
    Builder builder;
    if (!nlohmann::json::sax_parse(text, &builder))
        throw JSON::Error(JSON::Error::Case::dataCorrupted, "The given data was not valid JSON. " + builder.failure());
    return std::move(builder.result());
}

// Buffers up to this size stay with their thread for the next text; a larger text's are handed back.
constexpr std::size_t keptParserCapacity = 4 << 20;

// This thread's parser, its nesting limit that of the value: the text is validated whole (structure, UTF-8,
// escapes, numbers) before any of it is built.
std::unique_ptr<simdjson::dom::parser>& threadParser() {
    thread_local std::unique_ptr<simdjson::dom::parser> parser;
    if (!parser) {
        parser = std::make_unique<simdjson::dom::parser>();
        if (parser->allocate(simdjson::SIMDJSON_PADDING, JSON::maximumDepth) != simdjson::SUCCESS)
            throw std::bad_alloc();
    }
    return parser;
}

// The parser has checked every element, including the nesting, so the building recursion is bounded.
JSON build(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
        case Type::ARRAY: {
            simdjson::dom::array array = element.get_array().value_unsafe();
            JSON::Array elements;
            elements.reserve(array.size());
            for (simdjson::dom::element child : array) elements.push_back(build(child));
            return JSON::array(std::move(elements));
        }
        case Type::OBJECT: {
            simdjson::dom::object object = element.get_object().value_unsafe();
            std::vector<JSON::Dictionary::value_type> members;
            members.reserve(object.size());
            for (simdjson::dom::key_value_pair member : object)
                members.emplace_back(std::string(member.key), build(member.value));
            return JSON::dictionary(JSON::Dictionary(std::move(members)));
        }
        case Type::INT64: return JSON(element.get_int64().value_unsafe());
        case Type::UINT64: return JSON(element.get_uint64().value_unsafe());
        case Type::DOUBLE: return JSON(element.get_double().value_unsafe());
        case Type::STRING: return JSON(element.get_string().value_unsafe());
        case Type::BOOL: return JSON(element.get_bool().value_unsafe());
        case Type::NULL_VALUE: return JSON();
    }
    return JSON();
}

}  // namespace

JSON JSON::decode(std::string_view text) {
    // A byte order mark is allowed before the text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The elements point into the parser's buffers: a large text's are released once its value is built.
    struct Release {
        std::unique_ptr<simdjson::dom::parser>& parser;
        ~Release() {
            if (parser->capacity() > keptParserCapacity) parser.reset();
        }
    } release{threadParser()};
    simdjson::dom::element root;
    // An empty view may carry no buffer at all, which the parser must never be handed.
    const char* bytes = text.empty() ? "" : text.data();
    auto error = release.parser->parse(bytes, text.size()).get(root);
    if (error == simdjson::NUMBER_ERROR) return decodeWithBuilder(text);
    if (error)
        throw Error(Error::Case::dataCorrupted,
                    std::string("The given data was not valid JSON. ") + simdjson::error_message(error));
    return build(root);
}

}  // namespace quoril
