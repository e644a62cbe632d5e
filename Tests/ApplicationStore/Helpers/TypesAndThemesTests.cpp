#include "ApplicationStore/Helpers/BoundedCache.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/ThemeColors.hpp"
#include "ApplicationStore/Helpers/URLAndTypeHelpers.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quoril::ApplicationStore {
namespace {

using Theme = Models::Space::Theme;

std::vector<std::string> texts(const std::vector<URL>& urls) {
    std::vector<std::string> result;
    for (const auto& url : urls) result.push_back(url.absoluteString());
    return result;
}

std::vector<URL> urls(std::initializer_list<const char*> list) {
    std::vector<URL> result;
    for (const char* text : list) result.push_back(*URL::fromString(text));
    return result;
}

TEST(URLHelpers, RemovingDuplicatesKeepsTheLongestInTheFirstPlace) {
    EXPECT_EQ(texts(removingDuplicates(urls({"http://a.example/p", "https://b.example/q", "ftp://a.example/p?x=1#f"}))),
              (std::vector<std::string>{"ftp://a.example/p?x=1#f", "https://b.example/q"}));
    EXPECT_EQ(texts(removingDuplicates(urls({"https://A.example/p", "https://a.example/p"}))),
              (std::vector<std::string>{"https://A.example/p", "https://a.example/p"}));
    EXPECT_EQ(texts(removingDuplicates(urls({"https://a.example/p?1", "https://a.example/p?2"}))),
              (std::vector<std::string>{"https://a.example/p?1"}));
    EXPECT_TRUE(removingDuplicates({}).empty());
    EXPECT_EQ(pathComponents(*URLComponents::fromString("quoril:///a/items/X/")),
              (std::vector<std::string>{"a", "items", "X"}));
    EXPECT_EQ(termsOfService().absoluteString().substr(termsOfService().absoluteString().size() - 17),
              "/terms-of-service");
    EXPECT_TRUE(privacyPolicy().absoluteString().ends_with("/privacy"));
}

TEST(TypeHelpers, CachedAnswersMatchTheTypesAndSurviveClearing) {
    struct Case {
        UTType type;
        bool audioOrVideo, plainText, markdown, image, webArchive;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& row : std::initializer_list<Case>{
                 {UTType::mp3(), true, false, false, false, false},
                 {UTType::mpeg4Movie(), true, false, false, false, false},
                 {UTType::oggAudio(), true, false, false, false, false},
                 {UTType::plainText(), false, true, false, false, false},
                 {UTType::markdown(), false, true, true, false, false},
                 {UTType::png(), false, false, false, true, false},
                 {UTType::livePhoto(), false, false, false, true, false},
                 {UTType::webArchive(), false, false, false, false, true},
             }) {
            EXPECT_EQ(cachedIsAudioOrVideo(row.type), row.audioOrVideo) << row.type.identifier();
            EXPECT_EQ(cachedIsPlainText(row.type), row.plainText) << row.type.identifier();
            EXPECT_EQ(cachedIsMarkdown(row.type), row.markdown) << row.type.identifier();
            EXPECT_EQ(cachedIsImage(row.type), row.image) << row.type.identifier();
            EXPECT_EQ(cachedIsImageOrVideo(row.type), row.image || cachedIsVideo(row.type)) << row.type.identifier();
            EXPECT_EQ(cachedIsWebArchive(row.type), row.webArchive) << row.type.identifier();
            EXPECT_EQ(cachedIsDocument(row.type), row.type.isDocument()) << row.type.identifier();
        }
        removeAllCachedTypeAnswers();
    }
    EXPECT_EQ(cachedFilenameExtension(UTType::pdf()), "pdf");
    UTType unnamed("com.example.no-extension");
    EXPECT_EQ(cachedFilenameExtension(unnamed), "com.example.no-extension");
    EXPECT_TRUE(isArchive(UTType::zip()));
    EXPECT_FALSE(isSpreadsheet(UTType::zip()));
}

TEST(ThemeColors, OnlyTheColouredSecondThemesAdaptDefaultColours) {
    auto base05 = defaultPalette()[5];
    EXPECT_EQ(adapted(base05, Theme::blue()), RGBColor::hex(0x69A0D8));
    EXPECT_EQ(adapted(RGBColor::hex(0x8E959D), Theme::purple()), RGBColor::hex(0xB385D5));  // same bytes, another value
    EXPECT_EQ(adapted(defaultPalette()[11], Theme::green()), RGBColor::hex(0x20332E));
    EXPECT_EQ(adapted(base05, Theme::default_()), base05);
    EXPECT_EQ(adapted(base05, Theme::v1(Theme::V1::orange)), base05);
    EXPECT_EQ(adapted(RGBColor::hex(0xFF0000), Theme::blue()), RGBColor::hex(0xFF0000));
    EXPECT_EQ(std::set<std::uint32_t>(
                  {defaultPalette()[0].value(), defaultPalette()[1].value(), defaultPalette()[2].value(),
                   defaultPalette()[3].value(), defaultPalette()[4].value(), defaultPalette()[5].value(),
                   defaultPalette()[6].value(), defaultPalette()[7].value(), defaultPalette()[8].value(),
                   defaultPalette()[9].value(), defaultPalette()[10].value(), defaultPalette()[11].value()})
                  .size(),
              12u);
}

TEST(LogCategories, SharedLogsUseTheProcessSubsystem) {
    EXPECT_FALSE(Logs::logSubsystem().empty());
    EXPECT_EQ(Logs::share().category(), "brevant-side-effect");
    EXPECT_EQ(Logs::database().category(), "database-side-effect");
    EXPECT_EQ(&Logs::url(), &Logs::url());
    EXPECT_EQ(Logs::makeLog("picker-screen").subsystem(), Logs::logSubsystem());
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

TEST(BoundedCache, DropsTheLeastRecentlyUsedEntryBeyondItsCapacity) {
    BoundedCache<int, std::string> cache(2);
    cache.setObject(1, "one");
    cache.setObject(2, "two");
    EXPECT_EQ(cache.object(1), "one");  // 1 is now the most recently used
    cache.setObject(3, "three");
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.object(2), std::nullopt);
    EXPECT_EQ(cache.object(1), "one");
    cache.setObject(1, "uno");  // replacing keeps one entry
    EXPECT_EQ(cache.object(1), "uno");
    EXPECT_EQ(cache.count(), 2u);
    cache.removeAllObjects();
    EXPECT_EQ(cache.object(3), std::nullopt);
}

}  // namespace
}  // namespace quoril::ApplicationStore
