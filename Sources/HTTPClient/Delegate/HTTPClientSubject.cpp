#include "HTTPClient/Delegate/HTTPClientSubject.hpp"

#include "Platform/Reactive/PassthroughSubject.hpp"

namespace quoril::HTTPClient {

HTTPClientSubject HTTPClientSubject::make() {
    auto subject = PassthroughSubject<DelegateEvent, Never>::make();
    return {
        [subject] { return eraseToAnyPublisher(subject); },
        [subject](DelegateEvent event) { subject->send(std::move(event)); },
    };
}

}  // namespace quoril::HTTPClient
