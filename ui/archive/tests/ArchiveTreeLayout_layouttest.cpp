// The installation's default layout file of the archive tree is the tree's built-in layout
// for the settings as installed (Short text and Date shown, Id not), byte for byte.
#include "ResultArchiveViewBar.h"

#include "FileSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(ArchiveTreeLayout, TheInstalledFileIsTheBuiltInLayout) {
    std::string installed;
    ASSERT_TRUE(
        mq::fs::ReadFile(std::string(MQ_LAYOUTS_DIR) + "/" + CString(kArchiveTreeLayoutFile).ToUtf8(), installed));
    const std::string expected = mq::ui::TreeSettingsDocument(ArchiveTreeColumns(true, true, false));
    EXPECT_EQ(installed, expected) << "should read:\n" << expected;
}

}  // namespace
