#pragma once

#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/URL.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// Finds the web links in a typed, pasted or dropped text.
struct LinkExtractor {
    struct Extraction {
        // The http and https links, in the order they appear.
        std::vector<URL> links;
        // The text without the links, trimmed of white space and newlines; absent when nothing is left.
        // Without links it is the whole text, untrimmed.
        std::optional<std::string> leftover;
        friend bool operator==(const Extraction&, const Extraction&) = default;
    };

    // Callable from any task; never fails.
    std::function<Task<Extraction>(std::string text)> extract;

    // Detects links as a reader sees them: "scheme://..." and "www...." (taken as http), without trailing
    // sentence punctuation or an unbalanced closing bracket; hosts in any script (sent in their "xn--" form).
    // Addresses of other schemes, e-mail addresses included, are found but not kept.
    static LinkExtractor production();
    // Finds nothing: the whole text is left over.
    static LinkExtractor noop();
};

}  // namespace quoril::ApplicationStore
