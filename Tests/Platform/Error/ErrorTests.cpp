#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace quoril {
namespace {

enum class SampleCase { first = 1, second = 2 };

TEST(Error, CancellationAndTimeoutAreRecognisedByTypeOnly) {
    auto cancelled = std::make_exception_ptr(CancellationError());
    auto timedOut = std::make_exception_ptr(TimeoutError());
    // Same domain and code as a cancellation, but not of its type.
    auto lookalike = std::make_exception_ptr(Error("CancellationError", 1, "cancelled"));
    auto foreign = std::make_exception_ptr(std::runtime_error("x"));

    EXPECT_TRUE(isCancellation(cancelled));
    EXPECT_FALSE(isCancellation(timedOut));
    EXPECT_FALSE(isCancellation(lookalike));
    EXPECT_FALSE(isCancellation(foreign));
    EXPECT_FALSE(isCancellation(nullptr));
    EXPECT_TRUE(isTimeout(timedOut));
    EXPECT_FALSE(isTimeout(cancelled));
}

TEST(Error, CarriesDomainCodeCaseUserInfoAndUnderlyingError) {
    auto underlying = std::make_exception_ptr(POSIXError::make(ENOSPC, "/data/x"));
    CaseError<SampleCase> error("SampleDomain", SampleCase::second, "second", {{"reason", "full"}}, underlying);

    EXPECT_EQ(error.domain(), "SampleDomain");
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.errorCase(), SampleCase::second);
    EXPECT_EQ(error.userInfo().at("reason"), "full");
    EXPECT_STREQ(error.what(), "SampleDomain 2 second");
    try {
        std::rethrow_exception(error.underlying());
    } catch (const Error& inner) {
        EXPECT_EQ(inner.domain(), "NSPOSIXErrorDomain");
        EXPECT_EQ(inner.code(), ENOSPC);
        EXPECT_EQ(inner.caseName(), "ENOSPC");
        EXPECT_EQ(inner.userInfo().at("NSFilePath"), "/data/x");
    }
}

TEST(Error, CocoaFileErrorsKeepTheirCodes) {
    struct Row {
        CocoaError::Code code;
        std::int64_t number;
        const char* name;
    };
    for (auto [code, number, name] : {Row{CocoaError::Code::fileNoSuchFile, 4, "fileNoSuchFile"},
                                      Row{CocoaError::Code::fileReadNoSuchFile, 260, "fileReadNoSuchFile"},
                                      Row{CocoaError::Code::fileWriteUnknown, 512, "fileWriteUnknown"},
                                      Row{CocoaError::Code::fileWriteFileExists, 516, "fileWriteFileExists"}}) {
        Error error = CocoaError::make(code, "/a");
        EXPECT_EQ(error.code(), number);
        EXPECT_EQ(error.caseName(), name);
        EXPECT_TRUE(CocoaError::is(std::make_exception_ptr(error), code));
    }
    EXPECT_FALSE(CocoaError::is(std::make_exception_ptr(POSIXError::make(4)), CocoaError::Code::fileNoSuchFile));
}

}  // namespace
}  // namespace quoril
