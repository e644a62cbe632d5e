#include "FocusClient/FocusClient.hpp"

#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Synchronized/Locked.hpp"

namespace quoril {

namespace {

using SetSubject = CurrentValueSubject<FocusClient::IDs, Never>;

// The one set the operations of a production client share. The lock spans each change and its publication,
// so subscribers see the sets in the order they were made.
struct Identifiers {
    Locked<std::shared_ptr<SetSubject>> subject{SetSubject::make({})};
};

}  // namespace

FocusClient FocusClient::production() {
    auto identifiers = std::make_shared<Identifiers>();
    return FocusClient{
        .insertVisibleItemIDs =
            [identifiers](const std::vector<Identifier>& ids) {
                identifiers->subject.access([&](const std::shared_ptr<SetSubject>& subject) {
                    IDs set = subject->value();
                    set.insert(ids.begin(), ids.end());
                    subject->send(std::move(set));
                });
            },
        .removeVisibleItemIDs =
            [identifiers](const std::vector<Identifier>& ids) {
                identifiers->subject.access([&](const std::shared_ptr<SetSubject>& subject) {
                    IDs set = subject->value();
                    for (const auto& id : ids) set.erase(id);
                    subject->send(std::move(set));
                });
            },
        .removeAllVisibleItemIDs =
            [identifiers] {
                identifiers->subject.access([](const std::shared_ptr<SetSubject>& subject) { subject->send(IDs{}); });
            },
        .getVisibleItemIDs =
            [identifiers] {
                return identifiers->subject.access(
                    [](const std::shared_ptr<SetSubject>& subject) { return subject->value(); });
            },
        .visibleItemIDs =
            [identifiers] {
                return identifiers->subject.access(
                    [](const std::shared_ptr<SetSubject>& subject) { return AnyPublisher<IDs, Never>(subject); });
            },
    };
}

}  // namespace quoril
