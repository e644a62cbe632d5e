#include "CombineExtensions/InputStreamPublisher.hpp"

#include "Synchronized/RecursiveLock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quoril::CombineExtensions {

namespace {

// One open source; read() gives what one read returns, 0 at the end.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual std::size_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
};

class DataStream final : public InputStream {
public:
    explicit DataStream(Data data) : data_(std::move(data)) {}
    std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, data_.size() - offset_);
        if (count > 0) std::memcpy(buffer, data_.data() + offset_, count);
        offset_ += count;
        return count;
    }

private:
    Data data_;
    std::size_t offset_ = 0;
};

class FileStream final : public InputStream {
public:
    FileStream(std::filesystem::path path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    ~FileStream() override { ::close(descriptor_); }
    std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
        while (true) {
            const ssize_t count = ::read(descriptor_, buffer, capacity);
            if (count >= 0) return static_cast<std::size_t>(count);
            const int error = errno;
            if (error == EINTR) continue;
            if (error == 0) throw InputStreamError::unknownError();
            throw POSIXError::make(error, path_.string());
        }
    }

private:
    std::filesystem::path path_;
    int descriptor_;
};

class InputStreamSubscription final : public Subscription {
public:
    InputStreamSubscription(std::unique_ptr<InputStream> stream, std::size_t maxChunkSize,
                            std::shared_ptr<Subscriber<Data, std::exception_ptr>> subscriber)
        : stream_(std::move(stream)), maxChunkSize_(maxChunkSize), subscriber_(std::move(subscriber)) {}

    void request(Demand demand) override {
        lock_.locked([&] {
            demand_ += demand;
            // A request made from inside a delivery only adds demand; the running loop serves it.
            if (delivering_) return;
            delivering_ = true;
            while (subscriber_ && !demand_.isNone()) {
                demand_.consumeOne();
                deliverOne();
            }
            delivering_ = false;
        });
    }

    void cancel() override {
        lock_.locked([&] {
            stream_.reset();
            subscriber_ = nullptr;
        });
    }

private:
    void deliverOne() {
        Data slice(maxChunkSize_);
        std::size_t count = 0;
        try {
            count = stream_->read(slice.data(), slice.size());
        } catch (...) {
            finish(Completion<std::exception_ptr>::failure(std::current_exception()));
            return;
        }
        if (count == 0) {
            finish(Completion<std::exception_ptr>::finished());
            return;
        }
        slice.resize(count);
        demand_ += subscriber_->receive(std::move(slice));
    }

    void finish(Completion<std::exception_ptr> completion) {
        stream_.reset();
        auto subscriber = std::move(subscriber_);
        subscriber->receiveCompletion(std::move(completion));
    }

    RecursiveLock lock_;
    std::unique_ptr<InputStream> stream_;
    std::size_t maxChunkSize_;
    std::shared_ptr<Subscriber<Data, std::exception_ptr>> subscriber_;
    Demand demand_ = Demand::none();
    bool delivering_ = false;
};

}  // namespace

InputStreamError::InputStreamError(InputStreamErrorCase errorCase, std::filesystem::path url)
    : CaseError(domain, errorCase,
                errorCase == InputStreamErrorCase::couldNotLoadFileAtURL ? "couldNotLoadFileAtURL" : "unknownError"),
      url_(std::move(url)) {}

InputStreamError InputStreamError::couldNotLoadFileAtURL(std::filesystem::path url) {
    return InputStreamError(InputStreamErrorCase::couldNotLoadFileAtURL, std::move(url));
}

InputStreamError InputStreamError::unknownError() {
    return InputStreamError(InputStreamErrorCase::unknownError, {});
}

InputStreamPublisher::InputStreamPublisher(Source source, std::size_t maxChunkSize)
    : source_(std::move(source)), maxChunkSize_(maxChunkSize) {}

void InputStreamPublisher::receive(std::shared_ptr<Subscriber<Data, std::exception_ptr>> subscriber) {
    std::unique_ptr<InputStream> stream;
    if (const auto* data = std::get_if<Data>(&source_)) {
        stream = std::make_unique<DataStream>(*data);
    } else {
        const auto& url = std::get<std::filesystem::path>(source_);
        const int descriptor = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            subscriber->receiveSubscription(emptySubscription());
            subscriber->receiveCompletion(Completion<std::exception_ptr>::failure(
                std::make_exception_ptr(InputStreamError::couldNotLoadFileAtURL(url))));
            return;
        }
        stream = std::make_unique<FileStream>(url, descriptor);
    }
    auto subscription = std::make_shared<InputStreamSubscription>(std::move(stream), maxChunkSize_, subscriber);
    subscriber->receiveSubscription(std::move(subscription));
}

AnyPublisher<Data, std::exception_ptr> publisher(Data data, std::size_t maxChunkSize) {
    return AnyPublisher<Data, std::exception_ptr>(
        std::make_shared<InputStreamPublisher>(std::move(data), maxChunkSize));
}

AnyPublisher<Data, std::exception_ptr> publisher(const std::filesystem::path& url, std::size_t maxChunkSize) {
    return AnyPublisher<Data, std::exception_ptr>(std::make_shared<InputStreamPublisher>(url, maxChunkSize));
}

}  // namespace quoril::CombineExtensions
