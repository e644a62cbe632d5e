#include "Platform/Foundation/ByteStream.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quoril {

namespace {

// An owned descriptor and the path it was opened on, for errors.
class Descriptor {
public:
    Descriptor(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}

    static std::unique_ptr<Descriptor> open(const std::filesystem::path& path, int flags) {
        for (;;) {
            const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
            if (descriptor >= 0) return std::make_unique<Descriptor>(descriptor, path.string());
            if (errno != EINTR) throw POSIXError::make(errno, path.string());
        }
    }

    // Runs a read or write call again while it is interrupted; a failure throws.
    template <class Call>
    std::size_t retrying(Call&& call) const {
        for (;;) {
            const ssize_t count = call(descriptor_.get());
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) throw POSIXError::make(errno, path_);
        }
    }

private:
    UniqueFd descriptor_;
    std::string path_;
};

class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(std::unique_ptr<Descriptor> descriptor) : descriptor_(std::move(descriptor)) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        return descriptor_->retrying([&](int fd) { return ::read(fd, buffer.data(), buffer.size()); });
    }

private:
    std::unique_ptr<Descriptor> descriptor_;
};

class DataSource final : public ByteSource {
public:
    explicit DataSource(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        const std::size_t count = std::min(buffer.size(), data_->size() - offset_);
        std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(offset_), count, buffer.begin());
        offset_ += count;
        return count;
    }

private:
    std::shared_ptr<const Data> data_;
    std::size_t offset_ = 0;
};

class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(std::unique_ptr<Descriptor> descriptor) : descriptor_(std::move(descriptor)) {}
    std::size_t write(std::span<const std::uint8_t> data) override {
        return descriptor_->retrying([&](int fd) { return ::write(fd, data.data(), data.size()); });
    }

private:
    std::unique_ptr<Descriptor> descriptor_;
};

class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::span<std::uint8_t> memory) : memory_(memory) {}
    std::size_t write(std::span<const std::uint8_t> data) override {
        const std::size_t count = std::min(data.size(), memory_.size() - offset_);
        std::copy_n(data.begin(), count, memory_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ += count;
        return count;
    }

private:
    std::span<std::uint8_t> memory_;
    std::size_t offset_ = 0;
};

class GrowingSink final : public ByteSink {
public:
    explicit GrowingSink(std::shared_ptr<Data> destination) : destination_(std::move(destination)) {}
    std::size_t write(std::span<const std::uint8_t> data) override {
        destination_->insert(destination_->end(), data.begin(), data.end());
        return data.size();
    }

private:
    std::shared_ptr<Data> destination_;
};

}  // namespace

std::unique_ptr<ByteSource> ByteSource::file(const std::filesystem::path& path) {
    return std::make_unique<DescriptorSource>(Descriptor::open(path, O_RDONLY));
}

std::unique_ptr<ByteSource> ByteSource::descriptor(int descriptor) {
    return std::make_unique<DescriptorSource>(std::make_unique<Descriptor>(descriptor, std::string()));
}

std::unique_ptr<ByteSource> ByteSource::data(Data data) {
    return std::make_unique<DataSource>(std::make_shared<const Data>(std::move(data)));
}

std::unique_ptr<ByteSource> ByteSource::data(std::shared_ptr<const Data> data) {
    return std::make_unique<DataSource>(std::move(data));
}

std::unique_ptr<ByteSink> ByteSink::file(const std::filesystem::path& path, bool append) {
    const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    return std::make_unique<DescriptorSink>(Descriptor::open(path, flags));
}

std::unique_ptr<ByteSink> ByteSink::descriptor(int descriptor) {
    return std::make_unique<DescriptorSink>(std::make_unique<Descriptor>(descriptor, std::string()));
}

std::unique_ptr<ByteSink> ByteSink::buffer(std::span<std::uint8_t> memory) {
    return std::make_unique<MemorySink>(memory);
}

std::unique_ptr<ByteSink> ByteSink::growing(std::shared_ptr<Data> destination) {
    return std::make_unique<GrowingSink>(std::move(destination));
}

}  // namespace quoril
