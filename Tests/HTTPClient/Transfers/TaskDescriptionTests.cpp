#include "HTTPClient/Transfers/TaskDescription.hpp"

#include "JSON/JSON.hpp"

#include <gtest/gtest.h>

namespace quoril::HTTPClient {
namespace {

using Kind = TaskDescription::TaskKind;
using Provider = TaskDescription::Provider;

Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

TEST(TaskDescription, TextsRoundTripAsTheStoredFormat) {
    const auto provider = Provider::defaultProvider();
    struct Case {
        TaskDescription description;
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {{TaskDescription::Download{id("ZG93bg")}}, Kind::download, "download:ZG93bg"},
        {{TaskDescription::Upload{id("dXA")}}, Kind::upload, "upload:dXA"},
        {{TaskDescription::ModelDownload{Models::LocalModel::fromRawValue("my-model")}},
         Kind::download,
         "model-download:my-model"},
        {{TaskDescription::SmartDocumentUpload{id("c2Q"), Provider::Kind::lmStudio, std::nullopt}},
         Kind::upload,
         "smart-document-upload:c2Q\nprovider:lm_studio"},
        {{TaskDescription::SmartDocumentUpload{id("c2Q"), provider.kind(), provider}},
         Kind::upload,
         "smart-document-upload:c2Q\nprovider:velmora\nprovider:" + provider.toJSON().encode()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.description.text(), c.text);
        EXPECT_EQ(TaskDescription::parse(c.text, c.kind), c.description) << c.text;
    }
    EXPECT_EQ(TaskDescription{TaskDescription::Unknown{}}.text(), std::nullopt);
}

TEST(TaskDescription, AnythingElseIsUnknown) {
    const std::pair<std::string, Kind> unknown[] = {
        {"", Kind::download},
        {"upload:dXA", Kind::download},     // an upload text on a download task
        {"download:ZG93bg", Kind::upload},  // and the reverse
        {"download:ZG93bg", Kind::data},    // data tasks are never transfers
        {"download:not base64!", Kind::download},
        {"smart-document-upload:c2Q", Kind::upload},  // one line only
        {"smart-document-upload:c2Q\nprovider:nonsense", Kind::upload},
        {"smart-document-upload:**\nprovider:claude", Kind::upload},
        {"uploaded:dXA", Kind::upload},
    };
    for (const auto& [text, kind] : unknown) {
        EXPECT_EQ(TaskDescription::parse(text, kind), TaskDescription{TaskDescription::Unknown{}}) << text;
    }
    EXPECT_EQ(TaskDescription::parse(std::nullopt, Kind::upload), TaskDescription{TaskDescription::Unknown{}});
    // Empty lines are dropped; a third line that does not decode, or a fourth, leaves no provider.
    const TaskDescription withoutProvider{
        TaskDescription::SmartDocumentUpload{id("c2Q"), Provider::Kind::claude, std::nullopt}};
    for (auto text :
         {"smart-document-upload:c2Q\n\nprovider:claude\n", "smart-document-upload:c2Q\nprovider:claude\nprovider:{",
          "smart-document-upload:c2Q\nprovider:claude\nprovider:{}\nmore"}) {
        EXPECT_EQ(TaskDescription::parse(text, Kind::upload), withoutProvider) << text;
    }
}

}  // namespace
}  // namespace quoril::HTTPClient
