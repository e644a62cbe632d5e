#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/SecurityScopedBookmark.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quoril::Models {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

class SecurityScopedBookmarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("bookmark-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "My Folder");
    }
    void TearDown() override { fs::remove_all(root_); }

    URL folderURL() const { return URL::fileURLWithPath((root_ / "My Folder").string(), true); }

    fs::path root_;
};

TEST_F(SecurityScopedBookmarkTest, ResolvesTheGrantedFolder) {
    SecurityScopedBookmark bookmark{folderURL(), SecurityScopedBookmark::bookmarkData(folderURL())};
    auto first = bookmark.resolve();
    EXPECT_FALSE(first.isStale);
    EXPECT_EQ(first.url.url, bookmark.url);
    EXPECT_EQ(first.url.rootPath(), (root_ / "My Folder").string());
    EXPECT_NE(first.url.rootURL.absoluteString().find("My%20Folder"), std::string::npos);
    auto second = bookmark.resolve();
    EXPECT_EQ(second.url, first.url);
    EXPECT_EQ(second.isStale, first.isStale);
}

TEST_F(SecurityScopedBookmarkTest, AReplacedFolderIsStaleAndAMissingOneIsAnError) {
    SecurityScopedBookmark bookmark{folderURL(), SecurityScopedBookmark::bookmarkData(folderURL())};
    // Another folder under the same path (kept alive so that its inode cannot be reused).
    fs::rename(root_ / "My Folder", root_ / "Old");
    fs::create_directories(root_ / "My Folder");
    auto stale = bookmark.resolve();
    EXPECT_TRUE(stale.isStale);
    EXPECT_EQ(stale.url.url, bookmark.url);
    EXPECT_EQ(stale.url.rootPath(), (root_ / "My Folder").string());

    fs::remove_all(root_ / "My Folder");
    auto missing = thrownError<Error>([&] { bookmark.resolve(); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain(), CocoaError::domain);
    EXPECT_EQ(missing->code(), static_cast<std::int64_t>(CocoaError::Code::fileReadNoSuchFile));
    EXPECT_TRUE(thrownError<Error>([&] { SecurityScopedBookmark::bookmarkData(folderURL()); }));
}

TEST_F(SecurityScopedBookmarkTest, BytesThatAreNoBookmark) {
    Data valid = SecurityScopedBookmark::bookmarkData(folderURL());
    Data truncated(valid.begin(), valid.end() - 1);
    Data relative = valid;
    relative[25] = 'x';  // the path's first byte
    Data withNul = valid;
    withNul.back() = 0;
    for (const Data& bytes : {Data{}, Data{'n', 'o', 'p', 'e'}, truncated, relative, withNul}) {
        auto error = thrownError<SecurityScopedBookmark::Error>([&] {
            SecurityScopedBookmark{folderURL(), bytes}.resolve();
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), SecurityScopedBookmark::ErrorCase::invalidBookmarkData);
    }
    EXPECT_EQ(thrownError<SecurityScopedBookmark::Error>([] {
                  SecurityScopedBookmark::bookmarkData(*URL::fromString("https://example.com/a"));
              })->errorCase(),
              SecurityScopedBookmark::ErrorCase::notAFileURL);
}

TEST_F(SecurityScopedBookmarkTest, CodedForm) {
    SecurityScopedBookmark bookmark{*URL::fromString("file:///tmp/a%20b/"), Data{1, 2, 250}};
    EXPECT_EQ(bookmark.toJSON().encode(), R"({"data":"AQL6","url":"file:\/\/\/tmp\/a%20b\/"})");
    EXPECT_EQ(SecurityScopedBookmark::fromJSON(bookmark.toJSON()), bookmark);
    EXPECT_NE((SecurityScopedBookmark{bookmark.url, Data{1}}), bookmark);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([] { SecurityScopedBookmark::fromJSON(parse(R"({"url":"file:///tmp/"})")); }),
        DecodingError::Case::keyNotFound));
    EXPECT_TRUE(thrownError<DecodingError>(
        [] { SecurityScopedBookmark::fromJSON(parse(R"({"url":"not a url","data":"AQL6"})")); }));
    EXPECT_TRUE(thrownError<DecodingError>(
        [] { SecurityScopedBookmark::fromJSON(parse(R"({"url":"file:///tmp/","data":"!!"})")); }));
}

}  // namespace
}  // namespace quoril::Models
