#pragma once

#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentErrors.hpp"
#include "Models/Coding/Hashing.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where one device stopped in an attachment's media or pages. The positions are kept per device inside the
// attachment's sealed metadata, under "unstable" → device identifier.
namespace quoril::Models {

// A playback position: `value` ticks of a clock running at `timescale` ticks per second.
struct MediaTimestamp {
    struct DecodingErrorTraits {
        enum class Case { invalidJSONObject };
        static constexpr const char* errorDomain = "MediaTimestamp.DecodingError";
        static constexpr std::array<std::string_view, 1> caseNames{"invalidJSONObject"};
    };
    using DecodingError = EnumeratedError<DecodingErrorTraits>;

    std::int64_t value = 0;
    std::int64_t timescale = 0;

    // {"value", "timescale"} from an object whose members are all numbers (truncated toward zero); absent when
    // a member is no number or has no 64-bit integer value; throws DecodingError when either key is missing.
    static std::optional<MediaTimestamp> fromDictionary(const JSON& object);
    JSON json() const;

    friend bool operator==(const MediaTimestamp&, const MediaTimestamp&) = default;
    std::size_t hash() const noexcept { return hashFields(value, timescale); }
};

// A page, the visible rectangle on it in whole units, and the zoom factor.
class PageDestination {
public:
    struct DecodingErrorTraits {
        enum class Case { invalidJSONObject };
        static constexpr const char* errorDomain = "PageDestination.DecodingError";
        static constexpr std::array<std::string_view, 1> caseNames{"invalidJSONObject"};
    };
    using DecodingError = EnumeratedError<DecodingErrorTraits>;

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    // Each coordinate truncated toward zero. Absent when a coordinate is not finite or outside the 64-bit
    // range, or the scale factor is not finite: such a value could neither be stored nor written as JSON.
    static std::optional<PageDestination> make(std::int64_t pageIndex, Rect rect, double scaleFactor);

    std::int64_t pageIndex() const noexcept { return pageIndex_; }
    Rect rect() const noexcept;
    double scaleFactor() const noexcept { return scaleFactor_; }

    // "PageDestination(pageIndex: 3, rect: (10.0, 20.0, 100.0, 50.0), scaleFactor: 1.5)"
    std::string description() const;

    // Check order: "page_index" (a number), "rect" (an object of numbers with "x", "y", "width", "height"),
    // "scale_factor" (a number); throws DecodingError otherwise.
    static PageDestination fromDictionary(const JSON& object);
    // {"page_index", "rect": {"x", "y", "width", "height"}, "scale_factor"}
    JSON json() const;

    friend bool operator==(const PageDestination&, const PageDestination&) = default;
    std::size_t hash() const noexcept;

private:
    struct IntegerRect {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const IntegerRect&, const IntegerRect&) = default;
    };
    PageDestination(std::int64_t pageIndex, IntegerRect rect, double scaleFactor)
        : pageIndex_(pageIndex), rect_(rect), scaleFactor_(scaleFactor) {}

    std::int64_t pageIndex_;
    IntegerRect rect_;
    double scaleFactor_;
};

}  // namespace quoril::Models
