#include "Base32/Base32.hpp"
#include "Models/ModelTestSupport.hpp"
#include "Models/Accounts/AccountKey.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

// Expected texts computed with Python's base64.b32encode and base64.urlsafe_b64encode.
const Data bytes00to0f{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
constexpr const char* v1Text = "A1AA-AQEA-YEAU-DAOC-AJBI-FQYD-IOB4";
constexpr const char* v0Text32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";

TEST(AccountKey, VersionOneTextFormAndItsVariants) {
    AccountKey key(bytes00to0f, AccountKeyVersion::one);
    EXPECT_EQ(key.encoded(), v1Text);
    for (const char* text : {v1Text, "a1aa-aqea-yeau-daoc-ajbi-fqyd-iob4", "A1AAAQEAYEAUDAOCAJBIFQYDIOB4",
                             "A1-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIOB4", " \tA1AA-AQEA-YEAU-DAOC-AJBI-FQYD-IOB4\u00A0 "})
        EXPECT_EQ(AccountKey::fromText(text), key) << text;

    EXPECT_EQ(thrownError<AccountKeyError>([] { AccountKey::fromText("A1AA-AQEA-YEAU-DAOC-AJBI-FQYD-IOB4\n"); }),
              AccountKeyError(AccountKeyError::Case::cannotDecode));
    EXPECT_EQ(thrownError<Base32::Error>([] { AccountKey::fromText("A1AA-AQEA-YEAU-DAOC-AJBI-FQYD-IOB0"); }),
              Base32::Error(Base32::Error::Case::nonAlphabetCharacter));
    EXPECT_EQ(thrownError<Base32::Error>([] { AccountKey::fromText("A1AA-AQEA-YEAU-DAOC-AJBI-FQYD-IOB5"); }),
              Base32::Error(Base32::Error::Case::strayBits));
    EXPECT_EQ(thrownError<AccountKeyError>([] { AccountKey::decodeV1Data("A1AA"); }),
              AccountKeyError(AccountKeyError::Case::cannotDecode));
}

TEST(AccountKey, NewKeysReadBack) {
    AccountKey key;
    std::string text = key.encoded();
    ASSERT_EQ(text.size(), 34u);
    EXPECT_TRUE(text.starts_with("A1"));
    for (std::size_t index = 4; index < text.size(); index += 5) EXPECT_EQ(text[index], '-');
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567-", 2), std::string::npos);
    EXPECT_EQ(AccountKey::fromText(text), key);
    EXPECT_NE(AccountKey(), key);
}

TEST(AccountKey, VersionZeroAndTheByteForm) {
    AccountKey zero = AccountKey::fromText(v0Text32);
    EXPECT_EQ(zero.version(), AccountKeyVersion::zero);
    EXPECT_EQ(zero.data().size(), 32u);
    EXPECT_EQ(zero.encoded(), v0Text32);
    // 27 and 29 characters after normalising, beginning "A1": read as base64url, not as version one (29
    // characters are no base64 length).
    EXPECT_EQ(AccountKey::fromText("A1AAAQEAYEAUDAOCAJBIFQYDIOB").version(), AccountKeyVersion::zero);
    EXPECT_EQ(thrownError<AccountKeyError>([] { AccountKey::fromText("A1AAAQEAYEAUDAOCAJBIFQYDIOB4A"); }),
              AccountKeyError(AccountKeyError::Case::cannotDecode));
    EXPECT_EQ(thrownError<AccountKeyError>([] { AccountKey::fromText("not a key!"); }),
              AccountKeyError(AccountKeyError::Case::cannotDecode));
    EXPECT_EQ(thrownError<AccountKeyError>([] { AccountKey::decodeV0Data("a*"); }),
              AccountKeyError(AccountKeyError::Case::cannotDecode));

    Data prefixed{'A', '1'};
    prefixed.insert(prefixed.end(), bytes00to0f.begin(), bytes00to0f.end());
    EXPECT_EQ(AccountKey::fromBytes(prefixed), AccountKey(bytes00to0f, AccountKeyVersion::one));
    prefixed[1] = '2';
    EXPECT_EQ(AccountKey::fromBytes(prefixed), AccountKey(prefixed, AccountKeyVersion::zero));
    EXPECT_EQ(AccountKey::fromBytes(bytes00to0f), AccountKey(bytes00to0f, AccountKeyVersion::zero));
    EXPECT_NE(AccountKey(bytes00to0f, AccountKeyVersion::zero), AccountKey(bytes00to0f, AccountKeyVersion::one));
}

TEST(AccountKey, VersionOneMaterialOfAnotherLengthIsRefused) {
    for (std::size_t size : {0u, 15u, 17u, 32u}) {
        EXPECT_EQ(thrownError<AccountKeyError>([&] { AccountKey(Data(size, 1), AccountKeyVersion::one); }),
                  AccountKeyError(AccountKeyError::Case::cannotDecode));
        EXPECT_EQ(thrownError<AccountKeyError>([&] { AccountKey::encodeV1Data(Data(size, 1)); }),
                  AccountKeyError(AccountKeyError::Case::cannotDecode));
    }
}

}  // namespace
}  // namespace quoril::Models
