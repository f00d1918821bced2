// The looks and the maker's links as data, and that opening a link never waits for the opener.
#include "LookAndLinks.h"

#include "CommandTable.h"
#include "CommonFunctionsTestHelpers.h"
#include "WebLinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace mq::shell;
using mqtest::TempDir;
using mqtest::WaitFor;
using mqtest::WriteText;
namespace stdfs = std::filesystem;

namespace {

TEST(LookTest, EachCommandHasItsLookAndOthersShowTheDefault) {
    const struct {
        unsigned id;
        CLookDef::Art art;
        uint32_t primary;
    } cases[] = {
        {545, CLookDef::Art::Msw, 0xC2D8F1}, {546, CLookDef::Art::Msw, 0x535353}, {547, CLookDef::Art::Msw, 0xD0D4DD},
        {548, CLookDef::Art::Msw, 0xB4E1E1}, {542, CLookDef::Art::Msw, 0xD4D0C8}, {540, CLookDef::Art::Aui, 0},
    };
    for (const auto& c : cases) {
        const CLookDef& look = LookFor(c.id);
        EXPECT_EQ(look.id, c.id);
        EXPECT_EQ(look.art, c.art) << c.id;
        EXPECT_EQ(look.primary, c.primary) << c.id;
    }
    EXPECT_TRUE(LookFor(549).desktopColours);
    for (unsigned id = kFirstLook; id <= kLastLook; ++id) EXPECT_EQ(LookFor(id).id, id);
    for (unsigned outside : {0u, 539u, 550u, 57607u}) {
        EXPECT_EQ(LookFor(outside).id, 545u) << outside;
        EXPECT_FALSE(IsLookCommand(static_cast<int>(outside)));
    }
    // Menu 200, in its order, naming the project's own schemes.
    std::vector<int> ids;
    for (const CMenuItemDef& item : MenuDef(200)) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<int>{545, 546, 547, 548, 549, 542, 540}));
    for (const CMenuItemDef& item : MenuDef(200)) {
        const std::string text = CString(item.text).ToUtf8();
        for (const char* other : {"Office", "Windows", "Win&dows"}) EXPECT_EQ(text.find(other), std::string::npos);
    }
}

TEST(LinkTest, CommandsOpenTheMakersPages) {
    const CWebLinkAddresses program = CWebLinkAddresses::Program();
    const struct {
        int command;
        const char* ending;
    } cases[] = {
        {508, "/blog/"},
        {588, "/blog/"},
        {517, "/blog/online-help/"},
        {512, "/contact.shtml"},
        {511, "/"},
        {510, "mailto:"},
        {520, "/updates.shtml?myquorrel&ver=1_0_7_100"},
    };
    for (const auto& c : cases) {
        const std::string target = LinkTarget(c.command, program).ToUtf8();
        if (std::string(c.ending) == "mailto:") {
            EXPECT_EQ(target.rfind("mailto:", 0), 0u) << target;
        } else {
            EXPECT_EQ(target.rfind("https://", 0), 0u) << target;
            ASSERT_GE(target.size(), std::strlen(c.ending));
            EXPECT_EQ(target.substr(target.size() - std::strlen(c.ending)), c.ending) << c.command;
        }
    }
    // The project has no templates site: that command stays disabled.
    EXPECT_TRUE(LinkTarget(513, program).IsEmpty());
    // Every command of an empty table is disabled and opens nothing.
    for (int command : LinkCommands()) {
        EXPECT_TRUE(LinkTarget(command, CWebLinkAddresses()).IsEmpty()) << command;
        EXPECT_FALSE(OpenLink(command, CWebLinkAddresses())) << command;
    }
    EXPECT_TRUE(LinkTarget(541, program).IsEmpty());
}

TEST(LinkTest, OpeningALinkNeverWaitsForTheOpener) {
    TempDir dir;
    stdfs::create_directories(dir / "bin");
    // The fake opener records its argument and holds on until released.
    WriteText(dir / "bin/xdg-open",
              "#!/bin/sh\nprintf '%s' \"$1\" > \"$MQ_DIR/opened.tmp\" && mv \"$MQ_DIR/opened.tmp\" \"$MQ_DIR/opened\"\n"
              "while [ ! -e \"$MQ_DIR/release\" ] && [ -d \"$MQ_DIR\" ]; do sleep 0.05; done\n"
              "touch \"$MQ_DIR/finished\"\n");
    stdfs::permissions(dir / "bin/xdg-open", stdfs::perms::owner_all);
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir / "bin:" + savedPath).c_str(), 1);
    setenv("MQ_DIR", dir.path().c_str(), 1);
    EXPECT_TRUE(OpenLink(520, CWebLinkAddresses::Program()));
    // Back here while the opener still runs.
    EXPECT_FALSE(stdfs::exists(dir / "release"));
    EXPECT_TRUE(WaitFor([&] { return stdfs::exists(dir / "opened"); }));
    EXPECT_EQ(mqtest::ReadText(dir / "opened"),
              std::string("https://www.myquorrel.example/updates.shtml") + "?myquorrel&ver=1_0_7_100");
    WriteText(dir / "release", "");
    EXPECT_TRUE(WaitFor([&] { return stdfs::exists(dir / "finished"); }));
    setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
