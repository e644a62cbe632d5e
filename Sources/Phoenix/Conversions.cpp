#include "Phoenix/Conversions.hpp"

#include "Platform/Error/Error.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <cmath>
#include <limits>

namespace quoril::Phoenix {
namespace {

constexpr double largestBelowTwoTo64 = 18446744073709549568.0;

bool isFormSafe(unsigned char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '*' || character == '-' || character == '.' ||
           character == '_';
}

std::string formEncoded(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char byte : value) {
        const auto character = static_cast<unsigned char>(byte);
        if (character == ' ') {
            encoded += '+';
        } else if (isFormSafe(character)) {
            encoded += byte;
        } else {
            encoded += '%';
            encoded += hex[character >> 4];
            encoded += hex[character & 0x0F];
        }
    }
    return encoded;
}

[[noreturn]] void fail(const char* what) {
    throw Error("Phoenix.URLAppendingQueryItems", 1, what);
}

}  // namespace

std::uint64_t nanoseconds(double seconds) noexcept {
    // NaN compares false: fmax gives the other operand.
    const double clamped = std::fmin(std::fmax(seconds, 0.000000001) * 1'000'000'000.0, largestBelowTwoTo64);
    return static_cast<std::uint64_t>(clamped);
}

double seconds(std::uint64_t nanoseconds) noexcept {
    return static_cast<double>(nanoseconds) / 1'000'000'000.0;
}

Clock::Duration duration(std::uint64_t nanoseconds) noexcept {
    using Rep = Clock::Duration::rep;
    if (nanoseconds > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max())) return Clock::Duration::max();
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::nanoseconds(static_cast<Rep>(nanoseconds)));
}

std::string appendingQueryItems(std::string_view url, const QueryItems& items) {
    auto parsed = boost::urls::parse_uri_reference(url);
    if (!parsed) fail("invalidURL");
    boost::urls::url result(*parsed);
    std::string query;
    const auto append = [&](std::string_view name, const std::string* value) {
        if (!query.empty()) query += '&';
        query += name;
        if (value) {
            query += '=';
            query += formEncoded(*value);
        }
    };
    if (result.has_query()) {
        for (const auto& param : result.encoded_params()) {
            const std::string value = param.has_value ? param.value.decode() : std::string();
            append(std::string_view(param.key.data(), param.key.size()), param.has_value ? &value : nullptr);
        }
    }
    for (const auto& [name, value] : items) append(formEncoded(name), &value);
    result.set_encoded_query(query);
    return std::string(result.buffer());
}

}  // namespace quoril::Phoenix
