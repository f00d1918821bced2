#include <gtest/gtest.h>
TEST(MainFrameGuiTest, Stub) {}
