#include "Bytes/Bytes.hpp"

#include "Support/DataFile.hpp"

#include "Platform/Foundation/SecureRandom.hpp"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <cerrno>
#include <cstddef>

namespace quoril {
namespace {

TEST(Bytes, HexMatchesPythonInBothCases) {
    auto rows = testing::readRows(QUORIL_TEST_DATA "/hex.txt");
    ASSERT_GT(rows.size(), 5u);
    for (const auto& row : rows) {
        Bytes bytes(testing::bytesFromHex(row[0]));
        EXPECT_EQ(bytes.hexEncodedString(), row[0]);
        EXPECT_EQ(bytes.description(), row[0]);
        EXPECT_EQ(Bytes::fromHexEncoded(row[0]), bytes);
        EXPECT_EQ(Bytes::fromHexEncoded(row[1]), bytes);
    }
    EXPECT_EQ(Bytes::fromHexEncoded("00Ff10"), Bytes({0x00, 0xFF, 0x10}));
}

TEST(Bytes, RejectsTextThatIsNotHexWithTheWholeText) {
    const std::string texts[] = {
        "abc",
        "0g",
        "0x10",
        "1 ",
        "\xEF\xBC\x90\xEF\xBC\x91",  // fullwidth 0 and 1
        "\xEF\xBC\xA1\xEF\xBD\x81",  // fullwidth A and a
        std::string("0\0", 2),
    };
    for (const auto& text : texts) {
        try {
            Bytes::fromHexEncoded(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const Bytes::DecodingError& error) {
            EXPECT_EQ(error.errorCase(), Bytes::DecodingError::Case::cannotDecodeHex);
            EXPECT_EQ(error.text(), text);
        }
    }
}

TEST(Bytes, RandomBytesHaveTheSizeAskedForAndDiffer) {
    EXPECT_TRUE(Bytes::random(0).rawValue().empty());
    Bytes first = Bytes::random(16), second = Bytes::random(16);
    EXPECT_EQ(first.rawValue().size(), 16u);
    EXPECT_NE(first, second);
    // A large request is filled completely (the kernel may hand out less per call).
    Bytes large = Bytes::random(1 << 20);
    ASSERT_EQ(large.rawValue().size(), 1u << 20);
    std::size_t zeros = std::count(large.rawValue().begin() + (1 << 19), large.rawValue().end(), 0);
    EXPECT_LT(zeros, 4096u);
}

// Makes every getrandom(2) of this process fail with EIO, as a broken entropy source would.
void breakTheRandomSource() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        std::abort();
}

TEST(BytesDeathTest, AFailingRandomSourceStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            breakTheRandomSource();
            Bytes::random(16);
        },
        "Cannot generate random bytes\\.");
}

TEST(Bytes, EqualityAndHashingFollowTheBytes) {
    std::hash<Bytes> hash;
    EXPECT_EQ(Bytes({1, 2}), Bytes({1, 2}));
    EXPECT_EQ(hash(Bytes({1, 2})), hash(Bytes({1, 2})));
    EXPECT_NE(Bytes({0}), Bytes({0, 0}));
    EXPECT_NE(hash(Bytes({0})), hash(Bytes({0, 0})));
}

}  // namespace
}  // namespace quoril
