/*
 * Tests the global table of resource texts. Tables of {id, text} entries are registered through
 * mq::RegisterResStrings or mq::CResStringRegistrar objects and looked up with LoadResString.
 * Registrations persist across tests, so each test uses its own ids: 1000 and below, 2001 and
 * 2002, and 10000 and above.
 */
#include "ResStrings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The misspellings are deliberate: texts must come back exactly as registered.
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
    // The first text registered for an id wins.
    EXPECT_EQ(LoadResString(2), u"Runing vigilet") << "a later table does not replace an id";
    EXPECT_EQ(LoadResString(1000), u"Later");
    // An unknown id loads as an empty text.
    EXPECT_EQ(LoadResString(999999), u"");
    // A null table with a nonzero count must be tolerated.
    mq::RegisterResStrings(nullptr, 5);
    // Two texts for one id are a clash; the same text registered twice is not.
    mq::RegisterResStrings(kTable, std::size(kTable));
    // Id 2 has both "Runing vigilet" and "Running vigilet" and is reported. Ids 3 and 385 were
    // registered again with the same text, so they are not.
    EXPECT_EQ(mq::ResStringIdsWithTwoTexts(), std::vector<unsigned>{2});
}

// A unit's own table, registered by its static object before any test runs.
const ResStringEntry kUnitTable[] = {{2001, u"From a static registrar"}};
const mq::CResStringRegistrar kUnitRegistrar(kUnitTable);

CString UnitText(unsigned id) {
    // A table built at run time: the registrar keeps the texts, not the vector.
    static const mq::CResStringRegistrar registered(
        std::vector<ResStringEntry>{{2002, u"From a function-local registrar"}});
    return LoadResString(id);
}

TEST(ResStrings, RegistrarsAsStaticAndFunctionLocalObjects) {
    EXPECT_EQ(LoadResString(2001), u"From a static registrar");
    EXPECT_EQ(UnitText(2002), u"From a function-local registrar");
    EXPECT_EQ(LoadResString(2002), u"From a function-local registrar");
}

TEST(ResStrings, RegisterAndLoadFromManyThreads) {
    constexpr int kThreads = 8, kPerThread = 200;
    // Each thread's ids are its own: thread t covers 10000 + 200t through 10199 + 200t, 1600 ids
    // in all.
    std::vector<std::vector<ResStringEntry>> tables(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i)
            tables[t].push_back({static_cast<unsigned>(10000 + t * kPerThread + i), u"threaded"});
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            mq::RegisterResStrings(tables[t].data(), tables[t].size());
            for (int i = 0; i < kPerThread; ++i)
                (void)LoadResString(static_cast<unsigned>(10000 + ((t + 1) % kThreads) * kPerThread + i));
        });
    }
    for (auto& th : threads) th.join();
    for (unsigned id = 10000; id < 10000 + kThreads * kPerThread; ++id) ASSERT_EQ(LoadResString(id), u"threaded") << id;
}

}  // namespace
