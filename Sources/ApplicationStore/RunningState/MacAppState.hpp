#pragma once

#include "JSON/JSON.hpp"
#include "Models/Accounts/SecurityScopedBookmark.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Foundation/URL.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// The keys, and bookmark positions ("bookmarks[2]"), whose stored values a decoding could not read and left
// out, so that whoever writes the state back can say what it lost.
using UnreadableMembers = std::vector<std::string>;

// The global shortcut that opens a new brainstorm window, as Carbon numbers keys and modifiers.
struct BrainstormHotKey {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    bool isEnabled = false;

    // The space bar with the Option key, enabled.
    static BrainstormHotKey defaultValue() noexcept { return {49, 2048, true}; }

    friend bool operator==(const BrainstormHotKey&, const BrainstormHotKey&) = default;
    std::size_t hash() const noexcept;
};

// The size brainstorm windows open with, in points; a height only once one was set.
struct BrainstormWindowPreferredSize {
    double width = 0;
    std::optional<double> height;

    friend bool operator==(const BrainstormWindowPreferredSize&, const BrainstormWindowPreferredSize&) = default;
    std::size_t hash() const noexcept;
};

// A local model server; its address is handed out only while it is enabled.
struct LocalServerSettings {
    URL baseURL;
    bool isEnabled = false;

    friend bool operator==(const LocalServerSettings&, const LocalServerSettings&) = default;
    std::size_t hash() const noexcept;
};

struct LMStudioSettings : LocalServerSettings {
    // http on the loopback host, port 1234, no path.
    static const URL& defaultBaseURL();
    static LMStudioSettings defaultValue() { return {{defaultBaseURL(), false}}; }
};

struct OllamaSettings : LocalServerSettings {
    // http on the loopback host, port 11434, no path.
    static const URL& defaultBaseURL();
    static OllamaSettings defaultValue() { return {{defaultBaseURL(), false}}; }
};

// The desktop application's own state that outlives a launch, stored as JSON in the "mac" column of the
// application-state row. Written with the current (snake-case) keys; read with the current key of each field
// first and the earlier (camel-case) key second.
struct MacAppState {
    using Provider = Models::SmartDocument::Provider;

    std::int64_t version = 1;
    std::optional<std::vector<std::string>> aiSharingModelIDs;
    std::vector<Models::SecurityScopedBookmark> bookmarks;
    std::optional<BrainstormHotKey> brainstormHotKey;
    std::optional<BrainstormWindowPreferredSize> brainstormWindowPreferredSize;
    std::optional<Provider> defaultModelForNewBrainstorm;
    bool isInitialSyncCompleted = false;
    std::optional<Provider> lastSearchProvider;
    std::optional<Provider> lastSmartDocumentProvider;
    std::optional<LMStudioSettings> lmStudioSettings;
    std::optional<OllamaSettings> ollamaSettings;

    // The list as given, duplicates included.
    void setBookmarks(std::vector<Models::SecurityScopedBookmark> list) { bookmarks = std::move(list); }
    // Replaces the bookmark of the same URL in its place, or appends; duplicate URLs already in the list
    // collapse into the first position with the later bookmark.
    void insertBookmark(Models::SecurityScopedBookmark bookmark);
    // Removes the bookmark of the URL, collapsing duplicate URLs as insertBookmark does.
    void removeBookmark(const URL& url);
    void update(std::optional<BrainstormHotKey> hotKey) { brainstormHotKey = hotKey; }
    void setAISharingModelIDs(std::optional<std::vector<std::string>> ids) { aiSharingModelIDs = std::move(ids); }
    // Keeps the height of an existing size; a new size has none.
    void setBrainstormWindowPreferredWidth(double width);
    void setBrainstormWindowPreferredSize(double width, double height) {
        brainstormWindowPreferredSize = BrainstormWindowPreferredSize{width, height};
    }
    void setDefaultModelForNewBrainstorm(std::optional<Provider> provider) {
        defaultModelForNewBrainstorm = std::move(provider);
    }
    void setLastSearchProvider(std::optional<Provider> provider) { lastSearchProvider = std::move(provider); }
    void setLastSmartDocumentProvider(std::optional<Provider> provider) {
        lastSmartDocumentProvider = std::move(provider);
    }
    void setInitialSyncCompleted(bool completed) { isInitialSyncCompleted = completed; }
    void setLMStudioSettings(std::optional<LMStudioSettings> settings) { lmStudioSettings = std::move(settings); }
    void setOllamaSettings(std::optional<OllamaSettings> settings) { ollamaSettings = std::move(settings); }

    // Current keys only; absent optional fields are left out. Its encode() throws for a size that is not finite.
    JSON toJSON() const;
    // Throws Models::DecodingError when the value is no object or has no integer "version". Every other field
    // that cannot be read falls back (earlier key, then absent, false or no bookmark) and is listed in
    // `unreadable`; a malformed bookmark drops only itself.
    static MacAppState fromJSON(const JSON& value, UnreadableMembers& unreadable);
    static MacAppState fromJSON(const JSON& value);

    friend bool operator==(const MacAppState&, const MacAppState&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::ApplicationStore
