#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentTurnState.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using State = SmartDocument::TurnState;

const SmartDocument::TurnRetry retry{2, 5, dateAt(1'700'000'000'000'001), "rate limited"};

TEST(SmartDocumentTurnState, WrittenFormsAndPredicates) {
    struct Case {
        State state;
        std::string text;
        bool terminal, cancel, canRetry;
    };
    std::vector<Case> cases{
        {State::retrying(retry),
         R"({"retry":{"attempt":2,"max_attempts":5,"message":"rate limited","next_attempt_at":)"
         R"("2023-11-14T22:13:20.000001Z"},"type":"processing"})",
         false, true, false},
        {State::failed("boom"), R"({"error_message":"boom","type":"failed"})", true, false, true},
        {State::failed(), R"({"type":"failed"})", true, false, true},
        {State::pending(), R"({"type":"pending"})", false, false, false},
        {State::processing(), R"({"type":"processing"})", false, true, false},
        {State::awaitingApproval(), R"({"type":"awaiting_approval"})", false, true, false},
        {State::completed(), R"({"type":"completed"})", true, false, false},
        {State::canceled(), R"({"type":"canceled"})", true, false, true},
    };
    std::unordered_set<State> distinct;
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.state.toJSON().encode(), testCase.text);
        EXPECT_EQ(State::fromJSON(testCase.state.toJSON()), testCase.state) << testCase.text;
        EXPECT_EQ(testCase.state.isTerminal(), testCase.terminal) << testCase.text;
        EXPECT_EQ(testCase.state.canCancel(), testCase.cancel) << testCase.text;
        EXPECT_EQ(testCase.state.canRetry(), testCase.canRetry) << testCase.text;
        distinct.insert(testCase.state);
    }
    EXPECT_EQ(distinct.size(), cases.size());
}

TEST(SmartDocumentTurnState, ReadingUnknownTypesAndBrokenPayloads) {
    EXPECT_EQ(State::fromJSON(parse(R"({"type":"hibernating"})")), State::completed());
    EXPECT_EQ(State::fromJSON(parse(R"({"type":"processing","retry":null})")), State::processing());
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { State::fromJSON(parse(R"({"kind":"pending"})")); }),
                                DecodingError::Case::keyNotFound));
    JSON brokenRetry = State::retrying(retry).toJSON();
    JSON retryObject = *brokenRetry.find("retry");
    retryObject.removeValue("max_attempts");
    brokenRetry.set("retry", retryObject);
    EXPECT_TRUE(thrownError<DecodingError>([&] { State::fromJSON(brokenRetry); }));
    EXPECT_TRUE(thrownError<DecodingError>([] { State::fromJSON(parse(R"({"type":"failed","error_message":42})")); }));
    // A fraction or a number beyond 64 bits is no attempt count.
    for (const char* attempt : {"2.5", "1e300"}) {
        JSON object = State::retrying(retry).toJSON();
        JSON inner = *object.find("retry");
        inner.set("attempt", JSON::decode(attempt));
        object.set("retry", inner);
        EXPECT_TRUE(thrownError<DecodingError>([&] { State::fromJSON(object); })) << attempt;
    }
}

}  // namespace
}  // namespace quoril::Models
