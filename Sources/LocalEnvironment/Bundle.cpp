#include "LocalEnvironment/Bundle.hpp"

#include "Synchronized/Locked.hpp"

namespace quoril::LocalEnvironment {

namespace {

Locked<JSON>& mainInformation() {
    static Locked<JSON> information{JSON::dictionary()};
    return information;
}

}  // namespace

Bundle::Bundle(JSON information) : information_(std::move(information)) {}

std::optional<std::string> Bundle::bundleIdentifier() const {
    return text("CFBundleIdentifier");
}

std::optional<std::string> Bundle::text(std::string_view key) const {
    const std::string* value = information_.stringValue(key);
    if (!value) return std::nullopt;
    return *value;
}

Bundle Bundle::main() {
    return Bundle(mainInformation().access([](JSON& information) { return information; }));
}

MainBundleRegistration::MainBundleRegistration(std::string_view informationJSON) {
    auto information = JSON::decode(informationJSON);
    mainInformation().access([&](JSON& stored) { stored = std::move(information); });
}

}  // namespace quoril::LocalEnvironment
