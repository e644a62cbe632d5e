#include "ApplicationStore/RunningState/MacAppState.hpp"
#include "ApplicationStore/RunningState/iOSRunningAppState.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using Models::SecurityScopedBookmark;
using Provider = Models::SmartDocument::Provider;

URL url(const char* text) {
    return *URL::fromString(text);
}

SecurityScopedBookmark bookmark(const char* path, std::uint8_t byte) {
    return SecurityScopedBookmark{url(path), Data{byte}};
}

std::string text(const JSON& json) {
    return json.encode();
}

MacAppState fresh() {
    return MacAppState{};
}

struct DecodingCase {
    const char* name;
    std::string stored;
    std::function<void(MacAppState&)> expected;  // applied to a fresh state
    UnreadableMembers unreadable;
};

class MacAppStateDecoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(MacAppStateDecoding, ReadsCurrentKeysThenEarlierKeysFieldByField) {
    const auto& row = GetParam();
    UnreadableMembers unreadable;
    const auto decoded = MacAppState::fromJSON(JSON::decode(row.stored), unreadable);
    auto expected = fresh();
    row.expected(expected);
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(unreadable, row.unreadable);
}

const std::string search = text(Provider::defaultForSearch().toJSON());
const std::string chat = text(Provider::defaultProvider().toJSON());
// A known kind without its model: not a provider.
const std::string malformedProvider = [] {
    auto json = Provider::defaultProvider().toJSON();
    json.removeValue("model");
    return text(json);
}();
const std::string goodBookmark = R"({"url":"file:///home/a/","data":"AQ"})";

INSTANTIATE_TEST_SUITE_P(
    Table, MacAppStateDecoding,
    ::testing::Values(
        DecodingCase{"VersionOnly", R"({"version":1})", [](MacAppState&) {}, {}},
        DecodingCase{"VersionIsCarried", R"({"version":7})", [](MacAppState& s) { s.version = 7; }, {}},
        DecodingCase{
            "LegacyText",
            R"({"version":1,"bookmarks":[)" + goodBookmark +
                R"(],"aiSharingModelIDs":["m1"],"brainstormHotKey":{"keyCode":49,"modifiers":2048,"isEnabled":true},)"
                R"("brainstormWindowPreferredSize":{"width":400,"height":600},"defaultModelForNewBrainstorm":)" +
                chat + R"(,"isInitialSyncCompleted":true,"lastSearchProvider":)" + search +
                R"(,"lastSmartDocumentProvider":)" + chat +
                R"(,"lmStudioSettings":{"baseURL":"http://localhost:1234","isEnabled":true},)"
                R"("ollamaSettings":{"baseURL":"http://localhost:11434","isEnabled":false}})",
            [](MacAppState& s) {
                s.bookmarks = {bookmark("file:///home/a/", 1)};
                s.aiSharingModelIDs = std::vector<std::string>{"m1"};
                s.brainstormHotKey = BrainstormHotKey::defaultValue();
                s.brainstormWindowPreferredSize = BrainstormWindowPreferredSize{400, 600};
                s.defaultModelForNewBrainstorm = Provider::defaultProvider();
                s.isInitialSyncCompleted = true;
                s.lastSearchProvider = Provider::defaultForSearch();
                s.lastSmartDocumentProvider = Provider::defaultProvider();
                s.lmStudioSettings = LMStudioSettings{{url("http://localhost:1234"), true}};
                s.ollamaSettings = OllamaSettings{{url("http://localhost:11434"), false}};
            },
            {}},
        DecodingCase{"CurrentKeyWins",
                     R"({"version":1,"last_search_provider":)" + search + R"(,"lastSearchProvider":)" + chat + "}",
                     [](MacAppState& s) { s.lastSearchProvider = Provider::defaultForSearch(); },
                     {}},
        DecodingCase{"NullCurrentKeyLetsEarlierThrough",
                     R"({"version":1,"last_search_provider":null,"lastSearchProvider":)" + chat + "}",
                     [](MacAppState& s) { s.lastSearchProvider = Provider::defaultProvider(); },
                     {}},
        DecodingCase{
            "MalformedCurrentKeyLetsEarlierThrough",
            R"({"version":1,"last_search_provider":)" + malformedProvider + R"(,"lastSearchProvider":)" + chat + "}",
            [](MacAppState& s) { s.lastSearchProvider = Provider::defaultProvider(); },
            {}},
        DecodingCase{"FlagThatIsNoBoolean",
                     R"({"version":1,"is_initial_sync_completed":"yes"})",
                     [](MacAppState&) {},
                     {"is_initial_sync_completed"}},
        DecodingCase{
            "MalformedBookmarkDropsOnlyItself",
            R"({"version":1,"bookmarks":[)" + goodBookmark + R"(,{"url":5},{"url":"file:///home/b/","data":"Ag"}]})",
            [](MacAppState& s) {
                s.bookmarks = {bookmark("file:///home/a/", 1), bookmark("file:///home/b/", 2)};
            },
            {"bookmarks[1]"}},
        DecodingCase{"HotKeyWithoutModifiers",
                     R"({"version":1,"brainstorm_hot_key":{"keyCode":49,"isEnabled":true}})",
                     [](MacAppState&) {},
                     {"brainstorm_hot_key"}},
        DecodingCase{"HotKeyWithMixedKeys",
                     R"({"version":1,"brainstorm_hot_key":{"key_code":49,"modifiers":2048,"isEnabled":false}})",
                     [](MacAppState& s) {
                         s.brainstormHotKey = BrainstormHotKey{49, 2048, false};
                     },
                     {}},
        DecodingCase{"HotKeyOutOfRange",
                     R"({"version":1,"brainstorm_hot_key":{"key_code":4294967296,"modifiers":0,"is_enabled":true}})",
                     [](MacAppState&) {},
                     {"brainstorm_hot_key"}},
        DecodingCase{"ServerWithMixedKeys",
                     R"({"version":1,"ollama_settings":{"base_url":"http://127.0.0.1:9","isEnabled":true}})",
                     [](MacAppState& s) {
                         s.ollamaSettings = OllamaSettings{{url("http://127.0.0.1:9"), true}};
                     },
                     {}},
        DecodingCase{"ServerWithoutAddress",
                     R"({"version":1,"lm_studio_settings":{"is_enabled":true}})",
                     [](MacAppState&) {},
                     {"lm_studio_settings"}},
        DecodingCase{"SizeWithoutHeight",
                     R"({"version":1,"brainstorm_window_preferred_size":{"width":500.5}})",
                     [](MacAppState& s) {
                         s.brainstormWindowPreferredSize = BrainstormWindowPreferredSize{500.5, {}};
                     },
                     {}},
        DecodingCase{"SizeWithTextHeight",
                     R"({"version":1,"brainstorm_window_preferred_size":{"width":500,"height":"tall"}})",
                     [](MacAppState&) {},
                     {"brainstorm_window_preferred_size"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacAppStateFormat, OnlyAnObjectWithAnIntegerVersionDecodes) {
    for (const char* stored : {R"([])", R"({})", R"({"version":1.5})", R"({"version":"1"})", R"({"version":null})"})
        EXPECT_THROW(MacAppState::fromJSON(JSON::decode(stored)), std::exception) << stored;
    EXPECT_EQ(MacAppState::fromJSON(JSON::decode(R"({"version":2.0})")).version, 2);
}

TEST(MacAppStateFormat, WritesCurrentKeysOnlyInSortedOrder) {
    EXPECT_EQ(fresh().toJSON().encode(), R"({"bookmarks":[],"is_initial_sync_completed":false,"version":1})");

    const auto legacy = MacAppState::fromJSON(JSON::decode(
        R"({"version":3,"brainstormHotKey":{"keyCode":1,"modifiers":2,"isEnabled":true},)"
        R"("brainstormWindowPreferredSize":{"width":400},"lmStudioSettings":{"baseURL":"http://localhost:1234","isEnabled":false}})"));
    EXPECT_EQ(legacy.toJSON().encode(),
              R"({"bookmarks":[],"brainstorm_hot_key":{"is_enabled":true,"key_code":1,"modifiers":2},)"
              R"("brainstorm_window_preferred_size":{"width":400},"is_initial_sync_completed":false,)"
              R"("lm_studio_settings":{"base_url":"http:\/\/localhost:1234","is_enabled":false},"version":3})");
    EXPECT_EQ(MacAppState::fromJSON(legacy.toJSON()), legacy);
}

TEST(MacAppStateFormat, ASizeThatIsNotFiniteDoesNotEncode) {
    auto state = fresh();
    state.setBrainstormWindowPreferredSize(std::numeric_limits<double>::infinity(), 300);
    EXPECT_THROW(state.toJSON().encode(), JSON::Error);
}

TEST(MacAppStateBookmarks, InsertAndRemoveKeepOneEntryPerURLInFirstPosition) {
    const auto a1 = bookmark("file:///a/", 1);
    const auto a2 = bookmark("file:///a/", 2);
    const auto b = bookmark("file:///b/", 3);
    const auto c = bookmark("file:///c/", 4);
    struct Row {
        const char* name;
        std::vector<SecurityScopedBookmark> before;
        std::function<void(MacAppState&)> change;
        std::vector<SecurityScopedBookmark> after;
    };
    const std::vector<Row> rows = {
        {"insert replaces in place", {a1, b}, [&](MacAppState& s) { s.insertBookmark(a2); }, {a2, b}},
        {"insert appends a new URL", {a1, b}, [&](MacAppState& s) { s.insertBookmark(c); }, {a1, b, c}},
        {"insert collapses duplicates", {a1, b, a2}, [&](MacAppState& s) { s.insertBookmark(c); }, {a2, b, c}},
        {"remove", {a1, b, c}, [&](MacAppState& s) { s.removeBookmark(b.url); }, {a1, c}},
        {"remove of an unknown URL collapses only",
         {a1, b, a2},
         [&](MacAppState& s) { s.removeBookmark(c.url); },
         {a2, b}},
        {"set keeps duplicates",
         {},
         [&](MacAppState& s) {
             s.setBookmarks({a1, a2});
         },
         {a1, a2}},
    };
    for (const auto& row : rows) {
        auto state = fresh();
        state.bookmarks = row.before;
        row.change(state);
        EXPECT_EQ(state.bookmarks, row.after) << row.name;
    }
}

TEST(MacAppStateSetters, WidthKeepsAnExistingHeight) {
    auto state = fresh();
    state.setBrainstormWindowPreferredWidth(500);
    EXPECT_EQ(state.brainstormWindowPreferredSize, (BrainstormWindowPreferredSize{500, std::nullopt}));
    state.setBrainstormWindowPreferredSize(400, 600);
    state.setBrainstormWindowPreferredWidth(450);
    EXPECT_EQ(state.brainstormWindowPreferredSize, (BrainstormWindowPreferredSize{450, 600}));
}

TEST(MacAppStateDefaults, ServersAndHotKey) {
    EXPECT_EQ(LMStudioSettings::defaultValue().baseURL.absoluteString(), "http://localhost:1234");
    EXPECT_FALSE(LMStudioSettings::defaultValue().isEnabled);
    EXPECT_EQ(OllamaSettings::defaultValue().baseURL.absoluteString(), "http://localhost:11434");
    EXPECT_EQ(BrainstormHotKey::defaultValue(), (BrainstormHotKey{49, 2048, true}));
}

TEST(iOSRunningAppStateFormat, ReadsBothKeySetsAndWritesCurrentOnes) {
    EXPECT_EQ(iOSRunningAppState::fromJSON(JSON::decode(R"({"version":1})")), iOSRunningAppState{});
    EXPECT_THROW(iOSRunningAppState::fromJSON(JSON::decode(R"({"isInitialSyncCompleted":true})")), std::exception);

    const auto legacy = iOSRunningAppState::fromJSON(
        JSON::decode(R"({"version":1,"isInitialSyncCompleted":true,"defaultModelForNewBrainstorm":)" + chat +
                     R"(,"last_search_provider":null,"lastSearchProvider":)" + search +
                     R"(,"last_smart_document_provider":)" + search + R"(,"lastSmartDocumentProvider":)" + chat + "}"));
    iOSRunningAppState expected;
    expected.isInitialSyncCompleted = true;
    expected.defaultModelForNewBrainstorm = Provider::defaultProvider();
    expected.lastSearchProvider = Provider::defaultForSearch();
    expected.lastSmartDocumentProvider = Provider::defaultForSearch();
    EXPECT_EQ(legacy, expected);
    EXPECT_EQ(iOSRunningAppState{}.toJSON().encode(), R"({"is_initial_sync_completed":false,"version":1})");
    EXPECT_EQ(iOSRunningAppState::fromJSON(legacy.toJSON()), legacy);
    for (const char* earlier : {"isInitialSyncCompleted", "lastSearchProvider", "defaultModelForNewBrainstorm"})
        EXPECT_EQ(legacy.toJSON().encode().find(earlier), std::string::npos) << earlier;
}

}  // namespace
}  // namespace quoril::ApplicationStore
