#include "LocalAsset/LocalAsset.hpp"

#include "Localization/Localization.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril {
namespace {

Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

LocalAsset::File file(Date addedAt) {
    return LocalAsset::File{id("ZmlsZQ"),
                            id("aXRlbQ"),
                            std::nullopt,
                            "items/aXRlbQ/ZmlsZQ/a.pdf",
                            "a.pdf",
                            "pdf",
                            42,
                            UTTypeExtensions::UTType::pdf(),
                            LocalAssetFileMetadata::None{},
                            addedAt};
}

TEST(LocalAsset, NamesDescriptionsAndIdentifiers) {
    Models::SmartDocument named{"Named", {}};
    auto shareLink = *URL::fromString("https://site.example:8443/s/TElOSw?sc=code#c2VjcmV0");
    struct Case {
        LocalAsset asset;
        std::string name;
        std::string description;
    };
    std::vector<Case> cases{
        {LocalAsset::ExtractedText{id("dGV4dA"), "t", "basic-x", id("aXRlbQ"), id("ZmlsZQ")},
         Localization::localized("extracted_text_name"), "Extracted Text: aXRlbQ"},
        {file(Date{}), "a.pdf", "File: a.pdf aXRlbQ"},
        {LocalAsset::Job{id("am9i"), named, {}, id("aXRlbQ"), std::nullopt}, "Named", "Job: aXRlbQ"},
        {LocalAsset::Note{id("bm90ZQ"), "", "text", id("aXRlbQ"), std::nullopt}, "", "Note:  aXRlbQ"},
        {LocalAsset::SmartDocument{id("ZG9j"), named, {}, id("aXRlbQ"), std::nullopt},
         Localization::localized("smart_document_default_name"), "Smart Document: aXRlbQ"},
        {LocalAsset::URL{id("dXJs"), shareLink, id("aXRlbQ"), std::nullopt, std::nullopt, std::nullopt}, "site.example",
         "URL: https://site.example:8443/s/TElOSw aXRlbQ"},
        {LocalAsset::URL{id("dXJs"), *URL::fromString("mailto:someone@example.com"), id("aXRlbQ"), std::nullopt,
                         std::nullopt, std::nullopt},
         "mailto:someone@example.com", "URL: mailto:someone@example.com aXRlbQ"},
        {LocalAsset::WebPage{id("cGFnZQ"),
                             shareLink,
                             "<html/>",
                             std::nullopt,
                             "",
                             std::nullopt,
                             {},
                             std::nullopt,
                             std::nullopt,
                             id("aXRlbQ"),
                             std::nullopt,
                             Date{},
                             true},
         "", "Web Page: https://site.example:8443/s/TElOSw aXRlbQ"},
    };
    for (const auto& [asset, name, description] : cases) {
        EXPECT_EQ(asset.name(), name) << description;
        EXPECT_EQ(asset.description(), description);
        EXPECT_EQ(asset.itemID(), id("aXRlbQ"));
        EXPECT_EQ(asset.description().find("c2VjcmV0"), std::string::npos);
    }
    EXPECT_EQ(cases[0].asset.parentID(), id("ZmlsZQ"));
    EXPECT_EQ(cases[3].asset.parentID(), std::nullopt);
    EXPECT_TRUE(cases[5].asset.isURL());
    EXPECT_FALSE(cases[7].asset.isURL());
}

TEST(LocalAsset, EveryFieldTakesPartInEqualityAndHashing) {
    LocalAsset first = file(Date(std::chrono::seconds(1)));
    LocalAsset same = file(Date(std::chrono::seconds(1)));
    LocalAsset later = file(Date(std::chrono::seconds(2)));
    EXPECT_EQ(first, same);
    EXPECT_EQ(first.hash(), same.hash());
    EXPECT_NE(first, later);
    EXPECT_EQ(first.id(), later.id());
    EXPECT_EQ(first.name(), later.name());
    auto withImage = file(Date(std::chrono::seconds(1)));
    withImage.metadata = LocalAssetFileMetadata::Image{ImageMetadata{Size{3, 4}, std::nullopt}};
    EXPECT_NE(first, LocalAsset(withImage));
    EXPECT_EQ(withImage.metadata.size(), (Size{3, 4}));
    EXPECT_EQ(LocalAssetFileMetadata(LocalAssetFileMetadata::None{}).size(), std::nullopt);
    std::unordered_set<std::size_t> hashes{first.hash(), later.hash(), LocalAsset(withImage).hash()};
    EXPECT_EQ(hashes.size(), 3u);
}

}  // namespace
}  // namespace quoril
