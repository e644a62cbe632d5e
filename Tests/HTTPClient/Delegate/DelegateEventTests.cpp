#include "HTTPClient/Delegate/DelegateEvent.hpp"

#include <gtest/gtest.h>

namespace quoril::HTTPClient {
namespace {

using Event = DelegateEvent;

TEST(DelegateEvent, EachCaseNamesItselfAndPicksOnlyItsOwnTransfer) {
    const Identifier id = Identifier::fromBase64URLEncoded("aWQ");
    const auto model = Models::LocalModel::fromRawValue("m");
    const HTTPClientError error(HTTPClientError::Case::invalidResponseData);
    enum class Kind { download, upload, smartDocument, none };
    struct Row {
        Event event;
        std::string name;
        Kind kind;
    };
    const Row rows[] = {
        {{Event::DidDownloadBytes{id, 1, 2}}, "didDownloadBytes", Kind::download},
        {{Event::DidFailDownload{id, error, "body"}}, "didFailDownload", Kind::download},
        {{Event::DidFinishDownload{id, "/tmp/f"}}, "didFinishDownload", Kind::download},
        {{Event::DidDownloadModelBytes{model, 1, 2}}, "didDownloadModelBytes", Kind::none},
        {{Event::DidFailModelDownload{model, error, std::nullopt}}, "didFailModelDownload", Kind::none},
        {{Event::DidFinishModelDownload{model}}, "didFinishModelDownload", Kind::none},
        {{Event::DidUploadBytes{id, 1, 2}}, "didUploadBytes", Kind::upload},
        {{Event::DidFailUpload{id, error, VelmoraHTTPErrorResponse{1, "n", "m"}}}, "didFailUpload", Kind::upload},
        {{Event::DidFinishUpload{id}}, "didFinishUpload", Kind::upload},
        {{Event::DidUploadSmartDocumentBytes{id, 1, 2}}, "didUploadSmartDocumentBytes", Kind::smartDocument},
        {{Event::DidFailSmartDocumentUpload{id, error, std::nullopt}},
         "didFailSmartDocumentUpload",
         Kind::smartDocument},
        {{Event::DidFinishSmartDocumentUpload{id, Data{'{', '}'}}},
         "didFinishSmartDocumentUpload",
         Kind::smartDocument},
        {{Event::DidReceiveSmartDocumentStreamChunk{id, "text"}},
         "didReceiveSmartDocumentStreamChunk",
         Kind::smartDocument},
        {{Event::DidFinishEventsForBackgroundSession{}}, "didFinishEventsForBackgroundSession", Kind::none},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.event.description(), row.name);
        const auto expected = [&](Kind kind) { return row.kind == kind ? std::optional(id) : std::nullopt; };
        EXPECT_EQ(row.event.inProgressDownloadID(), expected(Kind::download)) << row.name;
        EXPECT_EQ(row.event.inProgressUploadID(), expected(Kind::upload)) << row.name;
        EXPECT_EQ(row.event.inProgressSmartDocumentUploadID(), expected(Kind::smartDocument)) << row.name;
        EXPECT_FALSE(row.event.currentDeviceID()) << row.name;
        EXPECT_EQ(row.event, row.event);
    }
}

TEST(DelegateEvent, EqualityComparesEveryPayloadField) {
    const Identifier id = Identifier::fromBase64URLEncoded("aWQ");
    const HTTPClientError error(HTTPClientError::Case::missingHTTPResponse);
    const auto same = [](const Event& left, const Event& right) { return left == right; };
    EXPECT_FALSE(same({Event::DidFailDownload{id, error, "x"}}, {Event::DidFailDownload{id, error, std::nullopt}}));
    EXPECT_FALSE(same({Event::DidFailUpload{id, error, std::nullopt}},
                      {Event::DidFailUpload{id, HTTPClientError(HTTPClientError::Case::notSignedIn), std::nullopt}}));
    EXPECT_FALSE(same({Event::DidUploadBytes{id, 1, 2}}, {Event::DidUploadSmartDocumentBytes{id, 1, 2}}));
    EXPECT_TRUE(same({Event::DidFailUpload{id, error, OllamaAPI::ErrorResponse{"e"}}},
                     {Event::DidFailUpload{id, error, OllamaAPI::ErrorResponse{"e"}}}));
}

}  // namespace
}  // namespace quoril::HTTPClient
