#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

#include "JSON/JSON.hpp"

#include <string>

namespace quoril::Models {

// A folder the user picked, as it was picked.
struct ResolvedSecurityScopedBookmark {
    URL url;
    // Where the grant resolves to now.
    URL rootURL;

    // The file-system path of rootURL, percent-decoded.
    std::string rootPath() const { return rootURL.path(); }

    friend bool operator==(const ResolvedSecurityScopedBookmark&, const ResolvedSecurityScopedBookmark&) = default;
};

// A folder the user granted, kept across restarts. Linux has no sandbox: the bookmark bytes are our own small
// form, the absolute path with the device and inode numbers of what it named when the bookmark was made.
struct SecurityScopedBookmark {
    enum class ErrorCase {
        invalidBookmarkData = 1,  // the bytes are no bookmark
        notAFileURL = 2,          // a bookmark is made only of a file URL
    };
    class Error : public CaseError<ErrorCase> {
    public:
        explicit Error(ErrorCase errorCase);
    };

    struct Resolution {
        ResolvedSecurityScopedBookmark url;
        // The path now names another file than when the bookmark was made.
        bool isStale = false;
    };

    URL url;
    Data data;

    // The bookmark bytes of an existing file or folder; throws Error(notAFileURL) or the file error.
    static Data bookmarkData(const URL& url);
    // The location the bytes name; throws Error(invalidBookmarkData), CocoaError(fileReadNoSuchFile) when
    // nothing is there any more, or the POSIX error of another failure. Nothing is renewed: staleness is only reported.
    Resolution resolve() const;

    // {"url": absolute text, "data": base64url}; both required.
    JSON toJSON() const;
    static SecurityScopedBookmark fromJSON(const JSON& value);

    friend bool operator==(const SecurityScopedBookmark&, const SecurityScopedBookmark&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
