#include "ContactsClient/ContactInfo.hpp"

#include <gtest/gtest.h>

namespace quoril {
namespace {

TEST(ContactInfo, ConvenienceFormFirstEntriesEqualityAndHashing) {
    auto contact = ContactInfo::make("Ada", "Lovelace", "Engines", std::nullopt, "+44 20 0000", "ada@example.com",
                                     URL::fromString("https://example.com"), std::nullopt);
    EXPECT_EQ(contact.phoneNumbers, (std::vector<ContactInfo::PhoneNumber>{{"mobile", "+44 20 0000"}}));
    EXPECT_EQ(contact.emails, (std::vector<ContactInfo::Email>{{"home", "ada@example.com"}}));
    EXPECT_TRUE(contact.postalAddresses.empty());
    EXPECT_EQ(contact.phoneNumber(), "+44 20 0000");
    EXPECT_EQ(contact.email(), "ada@example.com");

    auto bare =
        ContactInfo::make("", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(bare.phoneNumbers.empty() && bare.emails.empty());
    EXPECT_EQ(bare.phoneNumber(), std::nullopt);
    EXPECT_EQ(bare.email(), std::nullopt);

    auto copy = contact;
    EXPECT_EQ(copy, contact);
    EXPECT_EQ(copy.hash(), contact.hash());
    copy.organizationName.reset();
    EXPECT_NE(copy, contact);
    EXPECT_NE(copy.hash(), contact.hash());
}

}  // namespace
}  // namespace quoril
