#include "HTTPClient/SideEffect/HTTPEvent.hpp"

#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"

#include <gtest/gtest.h>

namespace quoril::HTTPClient {
namespace {

TEST(HTTPEvent, EventsAreEqualOnlyForTheSameCaseAndEqualPayloads) {
    const Identifier a = Identifier::fromBase64URLEncoded("YQ");
    const Identifier b = Identifier::fromBase64URLEncoded("Yg");
    const HTTPClientError error(HTTPClientError::Case::missingHTTPResponse);
    const Models::SmartDocument::Provider provider = Models::ClaudeModel::fromRawValue("claude-x");
    const auto same = [](const HTTPEvent& left, const HTTPEvent& right) { return left == right; };

    EXPECT_TRUE(same({HTTPEvent::DidFailDownload{a, error}}, {HTTPEvent::DidFailDownload{a, error}}));
    EXPECT_FALSE(same({HTTPEvent::DidFailDownload{a, error}}, {HTTPEvent::DidFailDownload{b, error}}));
    EXPECT_FALSE(same({HTTPEvent::DidFailDownload{a, error}}, {HTTPEvent::DidFailUpload{a, error}}));
    const HTTPEvent copyingFailure{HTTPEvent::DidFailSmartDocumentUpload{
        std::nullopt, a, b, provider, HTTPClientError::copyingFailed({"NSCocoaErrorDomain", 4, {}}), std::nullopt}};
    EXPECT_TRUE(same(copyingFailure, copyingFailure));
    EXPECT_FALSE(same(copyingFailure,
                      {HTTPEvent::DidFailSmartDocumentUpload{
                          std::nullopt, a, b, provider, HTTPClientError::copyingFailed({"NSCocoaErrorDomain", 4, {}}),
                          OllamaAPI::ErrorResponse{"e"}}}));
    EXPECT_FALSE(same({HTTPEvent::DidReceiveSmartDocumentStreamChunk{a, "x"}},
                      {HTTPEvent::DidReceiveSmartDocumentStreamChunk{a, "y"}}));
}

}  // namespace
}  // namespace quoril::HTTPClient
