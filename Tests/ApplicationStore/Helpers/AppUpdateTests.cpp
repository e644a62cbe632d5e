#include "ApplicationStore/Helpers/AppUpdate.hpp"

#include "Models/Coding/DecodingError.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

const char* feature(const char* title) {
    static thread_local std::string text;
    text = std::string(R"({"title": ")") + title + R"(", "subtitle": "s"})";
    return text.c_str();
}

std::string record(const std::string& version, const std::string& rest = "") {
    return R"({"update_type": {"type": "version", "value": ")" + version + "\"}" + rest + "}";
}

TEST(AppUpdate, DecodesEveryFieldOfAnUpdateObject) {
    auto updates = AppUpdate::decodeList(R"([{
        "update_type": {"type": "version", "value": "2.1"},
        "features": [{"image": {"name": "star", "color": "#FFAA00"}, "title": "T", "subtitle": "S", "extra": 1}],
        "sections": [{"section_name": "New", "text_color": "blue", "features": []}],
        "secondary_action": {"title": "More", "redirect_url": "https://example.com/news"}
    }, {"update_type": {"type": "version", "value": "2.2"}, "features": null, "sections": null, "secondary_action": null}])");
    ASSERT_EQ(updates.size(), 2u);
    AppUpdate expected{"2.1", std::vector<AppUpdate::Feature>{{AppUpdate::Feature::Image{"star", "#FFAA00"}, "T", "S"}},
                       std::vector<AppUpdate::Section>{{"New", "blue", {}}},
                       AppUpdate::SecondaryAction{"More", *URL::fromString("https://example.com/news")}};
    EXPECT_EQ(updates[0], expected);
    EXPECT_EQ(updates[1], (AppUpdate{"2.2", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(AppUpdate, RejectsMalformedLists) {
    struct Case {
        std::string text;
        std::string debugDescription;  // empty: any decoding error
    };
    for (const auto& [text, debugDescription] : std::initializer_list<Case>{
             {R"([{"update_type": {"type": "build", "value": "1"}}])", "invalid update type: build"},
             {"[" + record("1") + R"(, {"features": []}])", ""},
             {"[" + record("1", R"(, "secondary_action": {"title": "x", "redirect_url": "not a url"})") + "]", ""},
             {"[" + record("1", R"(, "features": [{"title": "no subtitle"}])") + "]", ""},
             {R"({"update_type": {}})", ""},
             {"[", ""},
         }) {
        try {
            AppUpdate::decodeList(text);
            ADD_FAILURE() << "decoded " << text;
        } catch (const Models::DecodingError& error) {
            if (!debugDescription.empty()) {
                EXPECT_EQ(error.debugDescription(), debugDescription);
            }
        }
    }
}

TEST(AppUpdate, LastFindsTheLatestRecordOfTheVersionThatHasContent) {
    auto updates = AppUpdate::decodeList(
        "[" + record("1.2", std::string(R"(, "features": [)") + feature("first") + "]") + "," +
        record("1.2", std::string(R"(, "features": [)") + feature("second") + "]") + "," +
        record("1.3", std::string(R"(, "features": [)") + feature("third") + "]") + "," +
        record("1.3", R"(, "secondary_action": {"title": "x", "redirect_url": "https://example.com"})") + "," +
        record("1.4", R"(, "sections": [{"section_name": "a", "text_color": "b", "features": []}])") + "," +
        record("1.5",
               std::string(R"(, "features": [], "sections": [{"section_name": "a", "text_color": "b", "features": [)") +
                   feature("sectioned") + "]}]") +
        "]");
    struct Case {
        std::string version;
        std::optional<std::string> title;
    };
    for (const auto& [version, title] : std::initializer_list<Case>{{"1.2", "second"},
                                                                    {"1.3", "third"},
                                                                    {"1.4", std::nullopt},
                                                                    {"1.5", std::nullopt},
                                                                    {"1.2.0", std::nullopt},
                                                                    {"1", std::nullopt}}) {
        auto found = AppUpdate::last(version, updates);
        if (version == "1.5") {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->sections->front().features.front().title, "sectioned");
            continue;
        }
        EXPECT_EQ(found ? std::optional(found->features->front().title) : std::nullopt, title) << version;
    }
    EXPECT_FALSE(AppUpdate::last("1.2", {}).has_value());
}

TEST(AppUpdate, TheShippedListDecodes) {
    EXPECT_NO_THROW(AppUpdate::loadBundled());
}

TEST(AppUpdate, FeatureHashFollowsEquality) {
    AppUpdate::Feature plain{std::nullopt, "t", "s"};
    AppUpdate::Feature withImage{AppUpdate::Feature::Image{"n", "c"}, "t", "s"};
    EXPECT_EQ(plain.hash(), AppUpdate::Feature(plain).hash());
    EXPECT_NE(plain, withImage);
    EXPECT_NE(plain.hash(), withImage.hash());
}

}  // namespace
}  // namespace quoril::ApplicationStore
