#include "UTTypeExtensions/UTType.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace quoril::UTTypeExtensions {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The freedesktop.org shared-mime-info database: known MIME types, aliases, and extension globs.
struct MimeDatabase {
    std::set<std::string> types;
    std::map<std::string, std::string> aliases;                // alias -> canonical
    std::map<std::string, std::set<std::string>> byExtension;  // "png" -> {"image/png"}

    static MimeDatabase load(const std::string& root) {
        MimeDatabase database;
        std::ifstream types(root + "/types");
        for (std::string line; std::getline(types, line);) database.types.insert(line);
        std::ifstream aliases(root + "/aliases");
        for (std::string alias, canonical; aliases >> alias >> canonical;) database.aliases[alias] = canonical;
        std::ifstream globs(root + "/globs2");
        for (std::string line; std::getline(globs, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::stringstream fields(line);
            std::string weight, mimeType, glob;
            std::getline(fields, weight, ':');
            std::getline(fields, mimeType, ':');
            std::getline(fields, glob, ':');
            // Only plain "*.ext" globs name an extension.
            if (glob.rfind("*.", 0) != 0 || glob.find_first_of("*?[", 2) != std::string::npos) continue;
            database.byExtension[lower(glob.substr(2))].insert(mimeType);
        }
        return database;
    }

    bool knows(const std::string& mimeType) const { return types.contains(mimeType) || aliases.contains(mimeType); }
    std::string canonical(const std::string& mimeType) const {
        auto alias = aliases.find(mimeType);
        return alias == aliases.end() ? mimeType : alias->second;
    }
};

TEST(UTType, MimeTypesAndExtensionsAgreeWithSharedMimeInfo) {
    const std::string root = "/usr/share/mime";
    if (!std::ifstream(root + "/globs2")) GTEST_SKIP() << "shared-mime-info is not installed";
    MimeDatabase database = MimeDatabase::load(root);
    // Formats the database does not describe; should it learn them, their data must be checked too.
    const std::set<std::string> unknownToDatabase{"webarchive", "plist", "aar", "kth"};

    for (const UTType& type : registeredTypes()) {
        SCOPED_TRACE(type.identifier());
        std::set<std::string> ours;
        for (const auto& mimeType : type.mimeTypes()) {
            EXPECT_TRUE(database.knows(mimeType)) << mimeType;
            ours.insert(database.canonical(mimeType));
            EXPECT_EQ(UTType::fromMIMEType(mimeType), type) << mimeType;
        }
        for (const auto& extension : type.filenameExtensions()) {
            auto globbed = database.byExtension.find(extension);
            if (unknownToDatabase.contains(extension)) {
                EXPECT_TRUE(globbed == database.byExtension.end()) << extension;
                continue;
            }
            ASSERT_TRUE(globbed != database.byExtension.end()) << extension;
            bool agrees = std::any_of(globbed->second.begin(), globbed->second.end(), [&](const std::string& mimeType) {
                return ours.contains(database.canonical(mimeType));
            });
            EXPECT_TRUE(agrees) << extension;
            EXPECT_EQ(UTType::fromFilenameExtension(extension), type) << extension;
        }
    }
}

TEST(UTType, PredicatesSortTypes) {
    struct Case {
        UTType type;
        bool image, video, audio, document;
    };
    const Case cases[] = {
        {UTType::livePhoto(), true, false, false, true},
        {UTType::png(), true, false, false, true},
        {UTType::photoshopImage(), true, false, false, true},
        {UTType::mp3(), false, false, true, true},
        {UTType::mpeg4Movie(), false, true, false, true},
        {UTType::oggVideo(), false, true, false, true},
        {UTType::oggAudio(), false, false, true, true},
        {UTType::plainText(), false, false, false, true},
        {UTType::markdown(), false, false, false, true},
        {UTType::zip(), false, false, false, true},
        {UTType::gzip(), false, false, false, true},
        {UTType::propertyList(), false, false, false, true},
        {UTType::wordDocument(), false, false, false, true},
        {UTType::pagesDocument(), false, false, false, true},
        {UTType::folder(), false, false, false, false},
        {UTType::oggApplication(), false, false, false, false},
        {UTType::sketchFile(), false, false, false, false},  // conforms to zip, but the list matches by equality
        {UTType("public.tar-archive"), false, false, false, false},
        {UTType("com.example.unknown"), false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.identifier());
        EXPECT_EQ(c.type.isImage(), c.image);
        EXPECT_EQ(c.type.isVideo(), c.video);
        EXPECT_EQ(c.type.isAudio(), c.audio);
        EXPECT_EQ(c.type.isDocument(), c.document);
    }
    for (const UTType& type : registeredTypes()) {
        if (type.isImage() || type.isVideo() || type.isAudio()) {
            EXPECT_TRUE(type.isDocument()) << type.identifier();
        }
    }
    EXPECT_TRUE(UTType::webArchive().isWebArchive());
    EXPECT_FALSE(UTType::html().isWebArchive());
}

TEST(UTType, ConformanceIsTheClosureOverParents) {
    EXPECT_TRUE(UTType::wordDocumentXML().conforms(UTType::zip()));
    EXPECT_TRUE(UTType::wordDocumentXML().conforms(UTType::data()));
    EXPECT_TRUE(UTType::wordDocumentXML().conforms(UTType::item()));
    EXPECT_TRUE(UTType::markdown().conforms(UTType::markdown()));
    EXPECT_TRUE(UTType::markdown().conforms(UTType::content()));
    EXPECT_FALSE(UTType::plainText().conforms(UTType::markdown()));
    EXPECT_FALSE(UTType::folder().conforms(UTType::data()));
}

TEST(UTType, AnyIdentifierTextMakesAType) {
    UTType unknown("com.example.Notes-Export");
    EXPECT_TRUE(unknown.isDynamic());
    EXPECT_EQ(unknown.identifier(), "com.example.Notes-Export");
    EXPECT_TRUE(unknown.conforms(UTType::data()));
    EXPECT_FALSE(unknown.conforms(UTType::content()));
    EXPECT_EQ(unknown, UTType("COM.EXAMPLE.notes-export"));
    EXPECT_EQ(std::hash<UTType>()(unknown), std::hash<UTType>()(UTType("com.example.notes-export")));

    EXPECT_FALSE(UTType("PUBLIC.PNG").isDynamic());
    EXPECT_EQ(UTType("PUBLIC.PNG"), UTType::png());
    EXPECT_EQ(UTType::fromFilenameExtension("JPG"), UTType::jpeg());
    EXPECT_EQ(UTType::jpeg().preferredFilenameExtension(), "jpeg");
    EXPECT_EQ(UTType::fromFilenameExtension("nope"), std::nullopt);
    EXPECT_EQ(UTType::folder().preferredMIMEType(), std::nullopt);
}

}  // namespace
}  // namespace quoril::UTTypeExtensions
