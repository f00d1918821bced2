// The desktop entry that starts the program with the session.
#include "Autostart.h"

#include "CoreTestEnvironment.h"

#include <gtest/gtest.h>

TEST(AutostartTest, ExecQuotesThePathAsTheDesktopEntrySpecificationAsks) {
    EXPECT_EQ(mq::autostart::ExecValue("/opt/My Quorrel/QLMain"), "\"/opt/My Quorrel/QLMain\" /autorun");
    // Inside the quotes `"`, `$`, `` ` `` and `\` get a backslash and `%` is doubled; then every
    // backslash is doubled once more by the file's string escaping.
    EXPECT_EQ(mq::autostart::ExecValue("/a b/x\"y$z`w%v\\u"), "\"/a b/x\\\\\"y\\\\$z\\\\`w%%v\\\\\\\\u\" /autorun");
    EXPECT_EQ(mq::autostart::ExecValue("/a\nb"), "\"/a\\nb\" /autorun");
}

TEST(AutostartTest, OnWritesTheEntryMakingTheFolderAndOffRemovesIt) {
    CTempHome home;
    const std::string path = home.Config() + "/autostart/my-quorrel.desktop";
    EXPECT_EQ(mq::autostart::EntryPath(), path);
    std::string error;
    ASSERT_TRUE(mq::autostart::Set(true, "/opt/q/QLMain", error)) << error;
    EXPECT_EQ(ReadText(path),
              "[Desktop Entry]\nType=Application\nName=My Quorrel\nExec=\"/opt/q/QLMain\" /autorun\n"
              "Icon=my-quorrel\nTerminal=false\n");
    // Replaced whole.
    ASSERT_TRUE(mq::autostart::Set(true, "/opt/r/QLMain", error));
    EXPECT_NE(ReadText(path).find("Exec=\"/opt/r/QLMain\" /autorun\n"), std::string::npos);
    const std::string other = home.Config() + "/autostart/other.desktop";
    ASSERT_TRUE(WriteText(other, "x"));
    ASSERT_TRUE(mq::autostart::Set(false, "/opt/r/QLMain", error));
    EXPECT_FALSE(mq::fs::Exists(path));
    EXPECT_TRUE(mq::fs::Exists(other)) << "only the program's own entry goes";
    EXPECT_TRUE(mq::autostart::Set(false, "/opt/r/QLMain", error)) << "nothing to remove";
}

TEST(AutostartTest, AFileWhereTheFolderShouldBeIsAnErrorNamingTheEntry) {
    CTempHome home;
    ASSERT_TRUE(WriteText(home.Config() + "/autostart", "not a folder"));
    std::string error;
    EXPECT_FALSE(mq::autostart::Set(true, "/opt/q/QLMain", error));
    EXPECT_NE(error.find(home.Config() + "/autostart/my-quorrel.desktop"), std::string::npos) << error;
}

TEST(AutostartTest, AnEntryThatCannotBeRemovedIsAnError) {
    CTempHome home;
    // A folder in the entry's place cannot be removed as a file.
    ASSERT_TRUE(mq::fs::MakeDirectories(home.Config() + "/autostart/my-quorrel.desktop"));
    std::string error;
    EXPECT_FALSE(mq::autostart::Set(false, "/opt/q/QLMain", error));
    EXPECT_NE(error.find("my-quorrel.desktop"), std::string::npos);
}
