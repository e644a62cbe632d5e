#include "JSON/JSON.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quoril {
namespace {

// Builds a JSON value from nlohmann's event parser, one open array or dictionary per frame.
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
    bool end_object() override { return close(JSON::dictionary(std::move(frames_.back().entries))); }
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
        JSON::Dictionary entries;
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
            frame.entries.insert_or_assign(std::move(frame.key), JSON(std::forward<Value>(value)));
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

}  // namespace

JSON JSON::decode(std::string_view text) {
    Builder builder;
    if (!nlohmann::json::sax_parse(text, &builder))
        throw Error(Error::Case::dataCorrupted, "The given data was not valid JSON. " + builder.failure());
    return std::move(builder.result());
}

}  // namespace quoril
