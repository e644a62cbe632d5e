#pragma once

#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>

namespace quoril::LinkMetadata {

// What the link-presentation service knows about a page. One fresh fetch per call; nothing is kept.
struct LinkMetadata {
    // The page's title, unchanged.
    std::optional<std::string> title;

    friend bool operator==(const LinkMetadata&, const LinkMetadata&) = default;

    // Throws when the page's metadata cannot be fetched.
    static Task<LinkMetadata> startFetchingMetadata(URL url);
};

struct LinkMetadataErrorTraits {
    // No fetcher is part of this build yet: every fetch fails, and callers go on without metadata.
    enum class Case { fetcherUnavailable = 1 };
};
class LinkMetadataError : public CaseError<LinkMetadataErrorTraits::Case> {
public:
    using Case = LinkMetadataErrorTraits::Case;
    explicit LinkMetadataError(Case errorCase);
};

}  // namespace quoril::LinkMetadata
