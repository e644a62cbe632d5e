#include "ApplicationStore/Helpers/Features.hpp"

#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Sink.hpp"

namespace quoril::ApplicationStore {

namespace {

using FlagsSubject = CurrentValueSubject<FeatureFlags, Never>;

Features featuresOver(std::shared_ptr<FlagsSubject> subject) {
    Features features;
    features.isEnabled = [subject](FeatureFlags flags) { return subject->value().contains(flags); };
    features.isEnabledPublisher = [subject](FeatureFlags flags) {
        auto answers = eraseToAnyPublisher(subject) |
                       map([flags](FeatureFlags current) { return current.contains(flags); }) | removeDuplicates();
        return eraseToAnyPublisher(std::move(answers));
    };
    return features;
}

FeatureFlags flagsOf(const std::optional<Models::CurrentUser>& user) {
    if (!user || !user->account()) return FeatureFlags::none();
    return FeatureFlags::forAccount(*user->account());
}

}  // namespace

FeatureFlags FeatureFlags::forAccount(const Models::CurrentAccount& account) {
    FeatureFlags flags = themes() | icons();
    for (const auto& word : account.metadata.features()) {
        if (word == "velmora_employee") {
            flags = flags | allBeta() | exportDatabase();
        } else if (word == "velmora_support") {
            flags = flags | allSupport();
        } else if (word == "early_adopter") {
            flags = flags | allEarlyAdopter();
        }
    }
    return flags;
}

Features Features::production(const Authentication::Authentication& authentication) {
    auto account = authentication.currentAccount();
    auto subject = FlagsSubject::make(account ? FeatureFlags::forAccount(*account) : FeatureFlags::none());
    auto features = featuresOver(subject);
    std::weak_ptr<FlagsSubject> weakSubject = subject;
    auto subscription =
        authentication.userPublisher() | sink([weakSubject](const std::optional<Models::CurrentUser>& user) {
            if (auto subject = weakSubject.lock()) subject->send(flagsOf(user));
        });
    features.dependencies.push_back(std::make_shared<const AnyCancellable>(std::move(subscription)));
    return features;
}

Features Features::none() {
    return featuresOver(FlagsSubject::make(FeatureFlags::none()));
}

Features Features::configured(FeatureFlags flags) {
    return featuresOver(FlagsSubject::make(flags));
}

}  // namespace quoril::ApplicationStore
