#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <iterator>

namespace quoril {
namespace {

Data fileBytes(const std::string& name) {
    const std::string path = QUORIL_TEST_DATA "/" + name;
    std::ifstream file(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(file), {});
}

PropertyList text(const char* value) { return {std::string(value)}; }

// The values Data/make_plist_cases.py gave Python's plistlib.
PropertyList sample() {
    using Dictionary = PropertyList::Dictionary;
    using Array = PropertyList::Array;
    return {Dictionary{
        {"text", text("Grüße, ✓ & <tags>")},
        {"empty", text("")},
        {"integer", {std::int64_t{42}}},
        {"negative", {std::int64_t{-7}}},
        {"large", {std::int64_t{9007199254740993}}},
        {"real", {2.5}},
        {"yes", {true}},
        {"no", {false}},
        {"date", {Date(std::chrono::seconds(1709622489))}},
        {"data", {Data{0, 1, 2, 254, 255}}},
        {"list", {Array{{std::int64_t{1}}, text("two"), {Array{{3.0}}}, {Dictionary{}}}}},
        {"nested", {Dictionary{{"URL", text("https://example.com/a%20b")},
                               {"inner", {Dictionary{{"deep", {Array{{true}}}}}}}}}},
    }};
}

TEST(PropertyListSerializationTests, readsWhatTheReferenceWritesInBothForms) {
    for (const char* name : {"sample.xml.plist", "sample.binary.plist"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PropertyListSerialization::propertyList(fileBytes(name)), sample());
    }
    auto link = PropertyListSerialization::propertyList(fileBytes("link.webloc"));
    ASSERT_TRUE(link.find("URL"));
    EXPECT_EQ(*link.find("URL")->get<std::string>(), "https://example.com/page?x=1");
}

TEST(PropertyListSerializationTests, writtenFormsReadBack) {
    auto value = sample();
    // Negative integers cannot be written; the rest of the sample can, and the binary form keeps dates to the
    // microsecond.
    std::get<PropertyList::Dictionary>(value.value).erase("negative");
    for (auto format : {PropertyListSerialization::Format::xml, PropertyListSerialization::Format::binary}) {
        if (format == PropertyListSerialization::Format::binary)
            std::get<PropertyList::Dictionary>(value.value)["date"] = {Date(std::chrono::microseconds(1709622489123456))};
        auto bytes = PropertyListSerialization::data(value, format);
        auto read = PropertyListSerialization::propertyList(bytes);
        for (const auto& [key, element] : *value.get<PropertyList::Dictionary>())
            EXPECT_EQ(read.find(key) ? *read.find(key) : PropertyList{}, element) << key;
    }
    // libplist holds dates as 32-bit seconds from 2001: 1933 to 2069.
    EXPECT_THROW(PropertyListSerialization::data({distantFuture}, PropertyListSerialization::Format::binary),
                 PropertyListSerialization::Error);
}

// A date before 2001 with a fraction of a second came back up to two seconds later from the binary form.
TEST(PropertyListSerializationTests, binaryDatesBefore2001KeepTheirFraction) {
    for (std::int64_t microseconds : {978303241014267LL, 946684800250000LL, 900000000999999LL, 978307198000001LL}) {
        const PropertyList date{Date(std::chrono::microseconds(microseconds))};
        auto read = PropertyListSerialization::propertyList(
            PropertyListSerialization::data(date, PropertyListSerialization::Format::binary));
        ASSERT_NE(read.get<Date>(), nullptr);
        const auto difference = *read.get<Date>() - *date.get<Date>();
        EXPECT_LE(std::chrono::abs(difference), std::chrono::microseconds(1)) << microseconds;
    }
}

// A binary list holding one date, stored as the double given (seconds from 2001).
Data binaryDate(double seconds) {
    Data bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    bytes.push_back(8);  // the offset table: the one object at offset 8
    Data trailer(32, 0);
    trailer[6] = 1;    // offset size
    trailer[7] = 1;    // reference size
    trailer[15] = 1;   // one object
    trailer[31] = 17;  // the offset table's offset
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

// Dates outside the 32-bit seconds from 2001 that libplist hands over, or not numbers at all, used to read as some
// date at the edge of that range; they are refused, and the edge second itself is neither written nor read.
TEST(PropertyListSerializationTests, datesBeyondWhatTheReaderHoldsAreRefused) {
    const auto reference = std::chrono::seconds(978'307'200);
    struct Row {
        double seconds;
        std::optional<Date> expected;
    };
    const Row rows[] = {
        {123.25, Date(reference + std::chrono::milliseconds(123'250))},
        {2147483647.5, Date(reference + std::chrono::seconds(INT32_MAX) + std::chrono::milliseconds(500))},
        {-2147483647.0, Date(reference + std::chrono::seconds(-INT32_MAX))},
        {2147483648.0, std::nullopt},
        {-2147483648.0, std::nullopt},
        {-2147483649.0, std::nullopt},
        {1e10, std::nullopt},
        {-1e20, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        if (row.expected) {
            auto read = PropertyListSerialization::propertyList(binaryDate(row.seconds));
            ASSERT_NE(read.get<Date>(), nullptr);
            EXPECT_EQ(*read.get<Date>(), *row.expected);
        } else {
            try {
                PropertyListSerialization::propertyList(binaryDate(row.seconds));
                ADD_FAILURE() << "read a date beyond the range";
            } catch (const PropertyListSerialization::Error& error) {
                EXPECT_EQ(error.errorCase(), PropertyListSerialization::Error::Case::readCorrupt);
            }
        }
    }
    const PropertyList edge{Date(reference + std::chrono::seconds(INT32_MIN))};
    for (auto format : {PropertyListSerialization::Format::xml, PropertyListSerialization::Format::binary})
        EXPECT_THROW(PropertyListSerialization::data(edge, format), PropertyListSerialization::Error);
    const PropertyList inside{Date(reference + std::chrono::seconds(INT32_MIN + 1))};
    EXPECT_EQ(PropertyListSerialization::propertyList(
                  PropertyListSerialization::data(inside, PropertyListSerialization::Format::xml)),
              inside);
}

TEST(PropertyListSerializationTests, corruptOrUnwritableValuesAreRefused) {
    auto binary = fileBytes("sample.binary.plist");
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "<array>";
    for (int i = 0; i < 600; ++i) deep += "</array>";
    for (const Data& bytes : {Data{}, Data{'x', 'y', 'z'}, Data(binary.begin(), binary.begin() + 40),
                              Data(binary.begin(), binary.end() - 10), Data(deep.begin(), deep.end())}) {
        try {
            PropertyListSerialization::propertyList(bytes);
            ADD_FAILURE() << "read " << bytes.size() << " corrupt bytes";
        } catch (const PropertyListSerialization::Error& error) {
            EXPECT_EQ(error.errorCase(), PropertyListSerialization::Error::Case::readCorrupt);
            EXPECT_EQ(error.code(), 3840);
        }
    }
    for (const PropertyList& value : {PropertyList{std::int64_t{-1}}, PropertyList{std::string("\xFF")},
                                      PropertyList{PropertyList::Dictionary{{"\xC3", {true}}}}})
        EXPECT_THROW(PropertyListSerialization::data(value, PropertyListSerialization::Format::xml),
                     PropertyListSerialization::Error);
}

// A binary list whose text holds a NUL byte: read whole, not cut at the NUL nor stopped by libplist's check of
// the copied text; writing it back is refused, since neither form carries the NUL.
TEST(PropertyListSerializationTests, aTextWithANulByteReadsWholeAndIsNotWritten) {
    PropertyList list = PropertyListSerialization::propertyList(fileBytes("nul-in-text.binary.plist"));
    ASSERT_NE(list.get<std::string>(), nullptr);
    EXPECT_EQ(*list.get<std::string>(), std::string("a\0b", 3));
    for (auto format : {PropertyListSerialization::Format::xml, PropertyListSerialization::Format::binary}) {
        try {
            PropertyListSerialization::data(list, format);
            ADD_FAILURE() << "wrote a text with a NUL byte";
        } catch (const PropertyListSerialization::Error& error) {
            EXPECT_EQ(error.errorCase(), PropertyListSerialization::Error::Case::writeInvalid);
        }
    }
}

// A dictionary key holding a NUL byte (ASCII or UTF-16) stopped the process inside libplist; it is refused as a
// corrupt list, while the same list with a plain key reads.
TEST(PropertyListSerializationTests, aKeyWithANulByteIsRefusedNotFatal) {
    for (const char* name : {"nul-in-key.binary.plist", "nul-in-utf16-key.binary.plist"}) {
        try {
            PropertyListSerialization::propertyList(fileBytes(name));
            ADD_FAILURE() << "read " << name;
        } catch (const PropertyListSerialization::Error& error) {
            EXPECT_EQ(error.errorCase(), PropertyListSerialization::Error::Case::readCorrupt) << name;
        }
    }
    auto plain = PropertyListSerialization::propertyList(fileBytes("key-without-nul.binary.plist"));
    ASSERT_TRUE(plain.find("a-b"));
    EXPECT_EQ(*plain.find("a-b"), PropertyList{true});
}

}  // namespace
}  // namespace quoril
