#include "CombineExtensions/Enumerated.hpp"
#include "CombineExtensions/InputStreamPublisher.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quoril::CombineExtensions {
namespace {

// Records what arrives and requests only what the test asks for.
template <class Value>
class Recorder final : public Subscriber<Value, std::exception_ptr> {
public:
    void receiveSubscription(std::shared_ptr<Subscription> subscription) override { subscription_ = subscription; }
    Demand receive(Value value) override {
        values.push_back(std::move(value));
        return Demand::none();
    }
    void receiveCompletion(Completion<std::exception_ptr> completion) override { this->completion = completion; }
    void request(std::uint64_t count) { subscription_->request(Demand::max(count)); }

    std::vector<Value> values;
    std::optional<Completion<std::exception_ptr>> completion;

private:
    std::shared_ptr<Subscription> subscription_;
};

Data bytes(std::size_t size) {
    Data data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i);
    return data;
}

TEST(InputStreamPublisher, DeliversOneSlicePerUnitOfDemandThenFinishes) {
    auto recorder = std::make_shared<Recorder<Data>>();
    publisher(bytes(10), 4).subscribe(recorder);
    EXPECT_TRUE(recorder->values.empty());
    recorder->request(2);
    ASSERT_EQ(recorder->values.size(), 2u);
    EXPECT_EQ(recorder->values[1], (Data{4, 5, 6, 7}));
    EXPECT_FALSE(recorder->completion);
    recorder->request(5);
    ASSERT_EQ(recorder->values.size(), 3u);
    EXPECT_EQ(recorder->values[2], (Data{8, 9}));
    ASSERT_TRUE(recorder->completion);
    EXPECT_TRUE(recorder->completion->isFinished());
}

TEST(InputStreamPublisher, ReadsAFileAndFailsForOneItCannotOpen) {
    const auto path = std::filesystem::temp_directory_path() / ("input-stream-" + std::to_string(::getpid()));
    const auto content = bytes(300);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
    auto recorder = std::make_shared<Recorder<std::pair<std::int64_t, Data>>>();
    (publisher(path, 128) | enumerated(5)).subscribe(recorder);
    recorder->request(10);
    std::filesystem::remove(path);
    ASSERT_EQ(recorder->values.size(), 3u);
    EXPECT_EQ(recorder->values[0].first, 5);
    EXPECT_EQ(recorder->values[2].first, 7);
    EXPECT_EQ(recorder->values[2].second.size(), 44u);
    ASSERT_TRUE(recorder->completion && recorder->completion->isFinished());

    auto missing = std::make_shared<Recorder<Data>>();
    publisher(path, 128).subscribe(missing);
    ASSERT_TRUE(missing->completion && !missing->completion->isFinished());
    try {
        std::rethrow_exception(*missing->completion->error);
    } catch (const InputStreamError& error) {
        EXPECT_EQ(error.errorCase(), InputStreamErrorCase::couldNotLoadFileAtURL);
        EXPECT_EQ(error.url(), path);
    }
}

}  // namespace
}  // namespace quoril::CombineExtensions
