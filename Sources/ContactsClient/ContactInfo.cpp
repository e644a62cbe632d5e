#include "ContactsClient/ContactInfo.hpp"

#include "Models/Coding/Hashing.hpp"

namespace quoril {

using Models::hashFields;

std::size_t ContactInfo::PhoneNumber::hash() const noexcept {
    return hashFields(label, number);
}
std::size_t ContactInfo::Email::hash() const noexcept {
    return hashFields(label, address);
}
std::size_t ContactInfo::PostalAddress::hash() const noexcept {
    return hashFields(label, street, city, state, postalCode, country);
}

ContactInfo ContactInfo::make(std::string givenName, std::string familyName,
                              std::optional<std::string> organizationName, std::optional<std::string> jobTitle,
                              std::optional<std::string> phoneNumber, std::optional<std::string> email,
                              std::optional<URL> url, std::optional<Data> imageData) {
    ContactInfo contact{
        std::move(givenName), std::move(familyName), std::move(organizationName), std::move(jobTitle), {}, {}, {},
        std::move(url),       std::move(imageData)};
    if (phoneNumber) contact.phoneNumbers.push_back(PhoneNumber{std::string(mobileLabel), std::move(*phoneNumber)});
    if (email) contact.emails.push_back(Email{std::string(homeLabel), std::move(*email)});
    return contact;
}

std::optional<std::string> ContactInfo::phoneNumber() const {
    if (phoneNumbers.empty()) return std::nullopt;
    return phoneNumbers.front().number;
}

std::optional<std::string> ContactInfo::email() const {
    if (emails.empty()) return std::nullopt;
    return emails.front().address;
}

std::size_t ContactInfo::hash() const noexcept {
    return hashFields(givenName, familyName, organizationName, jobTitle, phoneNumbers, emails, postalAddresses, url,
                      imageData);
}

}  // namespace quoril
