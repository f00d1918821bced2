#include "ResStrings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const ResStringEntry kTable[] = {
    {385, u"%m/%d/%Y %H:%M:%S"},
    {2, u"Runing vigilet"},
    {3, u"Vigilet stoped"},
};
const ResStringEntry kLater[] = {
    {2, u"Running vigilet"},
    {1000, u"Later"},
};

TEST(ResStrings, TextsByIdExactlyAsTheyStand) {
    mq::RegisterResStrings(kTable, std::size(kTable));
    mq::RegisterResStrings(kLater, std::size(kLater));
    EXPECT_EQ(LoadResString(385), u"%m/%d/%Y %H:%M:%S");
    EXPECT_EQ(LoadResString(2), u"Runing vigilet") << "a later table does not replace an id";
    EXPECT_EQ(LoadResString(1000), u"Later");
    EXPECT_EQ(LoadResString(999999), u"");
    mq::RegisterResStrings(nullptr, 5);
}

TEST(ResStrings, RegisterAndLoadFromManyThreads) {
    constexpr int kThreads = 8, kPerThread = 200;
    std::vector<std::vector<ResStringEntry>> tables(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) tables[t].push_back({static_cast<unsigned>(10000 + t * kPerThread + i), u"threaded"});
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            mq::RegisterResStrings(tables[t].data(), tables[t].size());
            for (int i = 0; i < kPerThread; ++i) (void)LoadResString(static_cast<unsigned>(10000 + ((t + 1) % kThreads) * kPerThread + i));
        });
    }
    for (auto& th : threads) th.join();
    for (unsigned id = 10000; id < 10000 + kThreads * kPerThread; ++id) ASSERT_EQ(LoadResString(id), u"threaded") << id;
}

}  // namespace
