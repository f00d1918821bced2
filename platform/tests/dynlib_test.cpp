/*
 * Tests CDynamicLibrary, which loads a shared library by absolute path and looks up symbols in it.
 * The test library's path comes from the MQ_DYNLIB_FIXTURE build macro.
 */
#include "DynLib.h"

#include <gtest/gtest.h>

namespace {

using mq::CDynamicLibrary;

const std::string kFixture = MQ_DYNLIB_FIXTURE;

// Open refuses any path that is not absolute, including one with a .. segment, and fills in the
// error text. A missing absolute file is named in its error.
TEST(DynamicLibrary, RefusesRelativePaths) {
    for (const std::string& path : {std::string("libmq_dynlib_fixture.so"), std::string("./libmq_dynlib_fixture.so"),
                                    std::string("plugins/../libx.so"), std::string()}) {
        CDynamicLibrary lib;
        std::string error;
        EXPECT_FALSE(lib.Open(path, &error)) << path;
        EXPECT_FALSE(lib.IsOpen());
        EXPECT_FALSE(error.empty());
    }
    CDynamicLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.Open("/nonexistent/libnothing.so", &error));
    EXPECT_NE(error.find("libnothing"), std::string::npos) << error;
}

TEST(DynamicLibrary, MapsTheDecoratedExportName) {
    CDynamicLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(kFixture, &error)) << error;
    void* plain = lib.Symbol("GetPluginClass");
    ASSERT_NE(plain, nullptr);
    // The decorated spelling resolves to the same address as the plain name, both through the
    // object and through SymbolOf on a raw handle.
    EXPECT_EQ(lib.Symbol("?GetPluginClass@@YAPAXXZ"), plain);
    EXPECT_EQ(CDynamicLibrary::SymbolOf(lib.Handle(), "?GetPluginClass@@YAPAXXZ"), plain);
    auto getPluginClass = reinterpret_cast<void* (*)()>(plain);
    EXPECT_EQ(*static_cast<int*>(getPluginClass()), 42);
    auto value = reinterpret_cast<int (*)()>(lib.Symbol("MqFixtureValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 7);
    EXPECT_EQ(lib.Symbol("Missing"), nullptr);
    EXPECT_EQ(lib.Symbol("?Missing@@YAPAXXZ"), nullptr);
    EXPECT_EQ(lib.Symbol(""), nullptr);

    // Release hands the handle to the caller. The object stops being open, but the library stays
    // loaded until CloseHandle.
    void* handle = lib.Release();
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_EQ(lib.Symbol("GetPluginClass"), nullptr);
    EXPECT_EQ(CDynamicLibrary::SymbolOf(handle, "GetPluginClass"), plain);
    CDynamicLibrary::CloseHandle(handle);

    CDynamicLibrary again;
    ASSERT_TRUE(again.Open(kFixture));
    again.Close();
    EXPECT_FALSE(again.IsOpen());
}

}  // namespace
