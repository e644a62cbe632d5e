#pragma once

#include "Platform/Reactive/ForwardingSubscriber.hpp"
#include "Platform/Reactive/Publisher.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quoril {

template <class Output, class Failure = std::exception_ptr>
class AnyPublisher;

template <class P>
concept PublisherObject = std::derived_from<P, Publisher<typename P::Output, typename P::Failure>>;

// The type-erased publisher that every stage returns: copies share one publisher object.
template <class OutputType, class FailureType>
class AnyPublisher {
public:
    using Output = OutputType;
    using Failure = FailureType;

    AnyPublisher(std::shared_ptr<Publisher<Output, Failure>> publisher) : publisher_(std::move(publisher)) {}
    template <PublisherObject P>
    requires std::derived_from<P, Publisher<Output, Failure>> AnyPublisher(std::shared_ptr<P> publisher)
        : publisher_(std::move(publisher)) {}
    // A publisher value (Just, Empty, Fail...) is moved into a shared object.
    template <PublisherObject P>
    requires std::derived_from<P, Publisher<Output, Failure>> && std::move_constructible<P> AnyPublisher(P publisher)
        : publisher_(std::make_shared<P>(std::move(publisher))) {}
    // A publisher that cannot fail stands in wherever one of the same output may fail.
    template <class Other>
    requires std::same_as<Other, Never> &&
        (!std::same_as<Failure, Never>)AnyPublisher(AnyPublisher<Output, Other> publisher);
    template <PublisherObject P>
    requires std::derived_from<P, Publisher<Output, Never>> &&
        (!std::same_as<Failure, Never>)AnyPublisher(std::shared_ptr<P> publisher)
        : AnyPublisher(AnyPublisher<Output, Never>(std::move(publisher))) {}
    template <PublisherObject P>
    requires std::derived_from<P, Publisher<Output, Never>> &&(!std::same_as<Failure, Never>)AnyPublisher(P publisher)
        : AnyPublisher(AnyPublisher<Output, Never>(std::move(publisher))) {}

    void subscribe(std::shared_ptr<Subscriber<Output, Failure>> subscriber) const {
        publisher_->receive(std::move(subscriber));
    }

private:
    std::shared_ptr<Publisher<Output, Failure>> publisher_;
};

namespace detail {

template <class T>
struct ErasedPublisher;
template <class Output, class Failure>
struct ErasedPublisher<AnyPublisher<Output, Failure>> {
    using type = AnyPublisher<Output, Failure>;
};
template <PublisherObject P>
struct ErasedPublisher<std::shared_ptr<P>> {
    using type = AnyPublisher<typename P::Output, typename P::Failure>;
};
template <PublisherObject P>
struct ErasedPublisher<P> {
    using type = AnyPublisher<typename P::Output, typename P::Failure>;
};

}  // namespace detail

// What can stand on the left of `|`: an AnyPublisher, a shared publisher object (a subject), or a
// publisher value.
template <class T>
concept PublisherSource = requires {
    typename detail::ErasedPublisher<std::remove_cvref_t<T>>::type;
};

template <PublisherSource Source>
using ErasedPublisherOf = typename detail::ErasedPublisher<std::remove_cvref_t<Source>>::type;

template <PublisherSource Source>
ErasedPublisherOf<Source> eraseToAnyPublisher(Source&& source) {
    return ErasedPublisherOf<Source>(std::forward<Source>(source));
}

// Operators are function objects taking an AnyPublisher; `source | op` applies one.
template <PublisherSource Source, class Operator>
requires std::invocable<const Operator&, ErasedPublisherOf<Source>>
auto operator|(Source&& source, const Operator& op) {
    return op(eraseToAnyPublisher(std::forward<Source>(source)));
}

// A function returning some publisher (a subject, Just, an AnyPublisher...) as one returning the
// AnyPublisher of it, for operators that make publishers from values.
template <class Input, class Function>
auto erasingResult(Function function) {
    using Erased = ErasedPublisherOf<std::invoke_result_t<const Function&, Input>>;
    return std::function<Erased(Input)>([function = std::move(function)](Input value) -> Erased {
        return eraseToAnyPublisher(function(std::move(value)));
    });
}

struct EraseToAnyPublisherOperator {
    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return upstream;
    }
};
inline EraseToAnyPublisherOperator eraseToAnyPublisher() {
    return {};
}

namespace detail {

template <class Output, class Failure>
class NeverFailingPublisher final : public Publisher<Output, Failure> {
public:
    explicit NeverFailingPublisher(AnyPublisher<Output, Never> upstream) : upstream_(std::move(upstream)) {}
    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        upstream_.subscribe(std::make_shared<Inner>(std::move(subscriber)));
    }

private:
    class Inner final : public ForwardingSubscriber<Output, Never, Output, Failure> {
    public:
        using ForwardingSubscriber<Output, Never, Output, Failure>::ForwardingSubscriber;
        Demand receive(Output value) override { return this->downstream_->receive(std::move(value)); }
    };
    AnyPublisher<Output, Never> upstream_;
};

}  // namespace detail

template <class Output, class Failure>
template <class Other>
requires std::same_as<Other, Never> &&
    (!std::same_as<Failure, Never>)AnyPublisher<Output, Failure>::AnyPublisher(AnyPublisher<Output, Other> publisher)
    : publisher_(std::make_shared<detail::NeverFailingPublisher<Output, Failure>>(std::move(publisher))) {}

}  // namespace quoril
