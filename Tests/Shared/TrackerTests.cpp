#include "Shared/PasswordHashTracker.hpp"
#include "Shared/PublicBoxTracker.hpp"
#include "Shared/PublicSignatureTracker.hpp"
#include "Shared/StreamTracker.hpp"
#include "Shared/SymmetricTracker.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quoril::Shared {
namespace {

EncryptionErrorCase thrownCase(const std::function<void()>& call) {
    try {
        call();
    } catch (const EncryptionError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no EncryptionError thrown";
    return EncryptionErrorCase::invalidPointerValue;
}

TEST(EncryptionError, ComparesCaseAndPayload) {
    EXPECT_FALSE(EncryptionError::chunksExceedChunkCount(3, 4) == EncryptionError::chunksExceedChunkCount(3, 5));
    EXPECT_TRUE(EncryptionError::chunksExceedChunkCount(3, 4) == EncryptionError::chunksExceedChunkCount(3, 4));
    EXPECT_FALSE(EncryptionError::invalidTagForChunkAtIndex(1) == EncryptionError::invalidTagForChunkAtIndex(2));
    EXPECT_TRUE(EncryptionError(EncryptionErrorCase::couldNotOpenBox) ==
                EncryptionError(EncryptionErrorCase::couldNotOpenBox));
    EXPECT_FALSE(EncryptionError(EncryptionErrorCase::couldNotOpenBox) ==
                 EncryptionError(EncryptionErrorCase::invalidPointerValue));
    const auto error = EncryptionError::chunksExceedChunkCount(7, 9);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated).code(), 21);
    EXPECT_STREQ(error.what(), "Shared.EncryptionError 0 chunksExceedChunkCount");
}

TEST(Trackers, AfterDeallocateYieldNothingAndRefuseEveryOperation) {
    SymmetricTracker symmetric(16);
    PublicBoxTracker box(16);
    PublicSignatureTracker signature(16);
    PasswordHashTracker hash(16);
    StreamTracker stream(64);
    PublicBoxKeyPairTracker boxKeys;
    PublicSignatureKeyPairTracker signingKeys;
    EXPECT_EQ(*symmetric.maxCipherSize(), 32u);
    EXPECT_EQ(*box.maxCipherSize(), 64u);
    EXPECT_EQ(*stream.maxCipherSize(), 81u);
    EXPECT_EQ(*hash.maxPasswordSize(), 16u);

    for (int round = 0; round < 2; ++round) {
        symmetric.deallocate();
        box.deallocate();
        signature.deallocate();
        hash.deallocate();
        stream.deallocate();
        boxKeys.deallocate();
        signingKeys.deallocate();
    }

    EXPECT_EQ(symmetric.state(), TrackerState::deallocated);
    EXPECT_EQ(stream.trackerState(), TrackerState::deallocated);
    EXPECT_EQ(symmetric.key(), nullptr);
    EXPECT_EQ(symmetric.messageSize(), nullptr);
    EXPECT_EQ(box.cipher(), nullptr);
    EXPECT_EQ(signature.signature(), nullptr);
    EXPECT_EQ(hash.out(), nullptr);
    EXPECT_EQ(stream.state(), nullptr);
    EXPECT_EQ(stream.tag(), nullptr);
    EXPECT_EQ(boxKeys.privateKey(), nullptr);
    EXPECT_EQ(signingKeys.privateKey(), nullptr);

    const std::function<void()> operations[] = {
        [&] { symmetric.encrypt(); },
        [&] { symmetric.decrypt(); },
        [&] { box.seal(); },
        [&] { box.open(); },
        [&] { signature.sign(); },
        [&] { signature.verify(); },
        [&] { hash.expand(); },
        [&] { stream.initializeStreamEncrypter(); },
        [&] { stream.initializeStreamDecrypter(); },
        [&] { stream.encrypt(); },
        [&] { stream.decrypt(); },
    };
    for (const auto& operation : operations) {
        EXPECT_EQ(thrownCase(operation), EncryptionErrorCase::trackerAlreadyDeallocated);
    }
}

TEST(Trackers, AreMoveOnlyOwners) {
    static_assert(!std::is_copy_constructible_v<StreamTracker>);
    static_assert(!std::is_copy_assignable_v<SymmetricTracker>);
    StreamTracker first(32);
    std::uint8_t* header = first.header();
    StreamTracker second(std::move(first));
    EXPECT_EQ(first.trackerState(), TrackerState::deallocated);
    EXPECT_EQ(second.header(), header);
    first.deallocate();  // releasing the moved-from owner leaves the new owner's set alone
    EXPECT_EQ(second.header(), header);
}

TEST(Trackers, RefuseCapacitiesAboveTheLimit) {
    EXPECT_EQ(thrownCase([] { SymmetricTracker(2'147'483'648); }), EncryptionErrorCase::messageExceedsMaxSize);
    EXPECT_EQ(thrownCase([] { StreamTracker(-1); }), EncryptionErrorCase::messageExceedsMaxSize);
}

TEST(StreamTracker, MapsStatusCodesToErrors) {
    StreamTracker tracker(8);
    tracker.initializeStreamEncrypter();
    *tracker.tag() = 2;
    *tracker.messageSize() = 0;
    EXPECT_EQ(thrownCase([&] { tracker.encrypt(); }), EncryptionErrorCase::invalidStreamTag);
    *tracker.tag() = 0;
    *tracker.messageSize() = 9;
    EXPECT_EQ(thrownCase([&] { tracker.encrypt(); }), EncryptionErrorCase::messageExceedsMaxSize);
    *tracker.cipherSize() = 26;
    EXPECT_EQ(thrownCase([&] { tracker.decrypt(); }), EncryptionErrorCase::cipherExceedsMaxSize);
}

}  // namespace
}  // namespace quoril::Shared
