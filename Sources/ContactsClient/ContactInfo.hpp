#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril {

// One contact of the address book as a plain value.
struct ContactInfo {
    // The labels the convenience form gives its one number and address (vCard's types).
    static constexpr std::string_view mobileLabel = "mobile";
    static constexpr std::string_view homeLabel = "home";

    struct PhoneNumber {
        std::optional<std::string> label;
        std::string number;
        friend bool operator==(const PhoneNumber&, const PhoneNumber&) = default;
        std::size_t hash() const noexcept;
    };
    struct Email {
        std::optional<std::string> label;
        std::string address;
        friend bool operator==(const Email&, const Email&) = default;
        std::size_t hash() const noexcept;
    };
    struct PostalAddress {
        std::optional<std::string> label;
        std::string street;
        std::string city;
        std::string state;
        std::string postalCode;
        std::string country;
        friend bool operator==(const PostalAddress&, const PostalAddress&) = default;
        std::size_t hash() const noexcept;
    };

    std::string givenName;
    std::string familyName;
    std::optional<std::string> organizationName;
    std::optional<std::string> jobTitle;
    std::vector<PhoneNumber> phoneNumbers;
    std::vector<Email> emails;
    std::vector<PostalAddress> postalAddresses;
    std::optional<URL> url;
    std::optional<Data> imageData;

    // The form screens use: at most one number (labelled mobile) and one address (labelled home).
    static ContactInfo make(std::string givenName, std::string familyName, std::optional<std::string> organizationName,
                            std::optional<std::string> jobTitle, std::optional<std::string> phoneNumber,
                            std::optional<std::string> email, std::optional<URL> url, std::optional<Data> imageData);

    // The first number's and the first address's text.
    std::optional<std::string> phoneNumber() const;
    std::optional<std::string> email() const;

    friend bool operator==(const ContactInfo&, const ContactInfo&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril
