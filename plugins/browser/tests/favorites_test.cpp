// The favourites: the folder from the registry store, the scan with its command ids and icons,
// the menu and tree models, and the INI reading of the shortcut files.
#include "FavoritesManager.h"
#include "Registry.h"
#include "TervaneTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

using namespace tervane::test;

namespace {

class FavoritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        ::setenv("MQ_TEST_DATA", m_data.Path().c_str(), 1);
        // The shortcut tree lives under the data folder, so the registry value
        // %MQ_TEST_DATA%/Favorites used by the tests expands to this path.
        const std::string root = m_data.File("Favorites");
        // M-Sub gets exactly one shortcut below. P-Sub2 stays empty, so the tests can check that
        // an empty folder is still listed, with no children.
        ASSERT_TRUE(mq::fs::MakeDirectories(mq::fs::Join(root, "M-Sub")));
        ASSERT_TRUE(mq::fs::MakeDirectory(mq::fs::Join(root, "P-Sub2")));
        // A plain ASCII shortcut with CRLF line ends; its URL ends in ".htm", which decides its
        // icon.
        Write(root + "/A.url", "[InternetShortcut]\r\nURL=http://a/x.htm\r\n");
        // Written by another program: UTF-16 with its byte order mark, section and key in other capitals.
        std::string utf16 = "\xFF\xFE";
        // Each ASCII byte is followed by a zero byte, which makes it a little-endian UTF-16 code
        // unit; for example '[' becomes 0x5B 0x00. The tests expect the double quotes around the
        // value to be dropped and the "HTM" capitals to be kept.
        for (char c : std::string("[internetshortcut]\r\nurl = \"http://b/y.HTM\"\r\n")) utf16 += {c, '\0'};
        Write(root + "/B.URL", utf16);
        Write(root + "/M-Sub/C.url", "[Other]\nURL=http://wrong/\n[InternetShortcut]\nIconIndex=1\nURL=http://c/z\n");
        // This shortcut has no URL key. It is still listed and still takes an id, but GetUrlById
        // returns empty for it.
        Write(root + "/N.url", "[InternetShortcut]\nIconIndex=0\n");
        // The name does not end in .url, so the file is not listed, even though it holds a URL
        // line.
        Write(root + "/notes.txt", "URL=http://notes/\n");
        // A link to a folder is not followed.
        ASSERT_EQ(::symlink(m_data.Path().c_str(), (root + "/L-Link").c_str()), 0);
    }
    void TearDown() override { ::unsetenv("MQ_TEST_DATA"); }

    // ASSERT_TRUE only leaves this helper, but the failure is still recorded, so the test fails.
    static void Write(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(mq::fs::WriteFileAtomic(path, bytes));
    }
    // The key is created before the write because Load tells a missing key apart from a missing
    // value. The manager's own constants name the key and the value, so the tests follow whatever
    // they hold.
    static void SetFavoritesValue(const CString& value) {
        ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey));
        ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey,
                                              CFavoritesManager::kFavoritesValue, value));
    }
    // Takes direct children only, in their stored order, so the listing order can be compared
    // exactly.
    static std::vector<CString> Names(const CFavorit& node) {
        std::vector<CString> names;
        for (const auto& child : node.m_Children) names.push_back(child->m_strName);
        return names;
    }

    // The folders are declared before m_favorites, so they are built before it and destroyed after
    // it.
    TempFolder m_config;
    TempFolder m_data;
    CFavoritesManager m_favorites;
};

}  // namespace

// Ids run depth-first over shortcuts only: A=50000, B=50001, C inside M-Sub=50002, N=50003.
// Folders keep id 0.
TEST_F(FavoritesTest, LoadsTheFolderWithIdsInListingOrder) {
    SetFavoritesValue(u"%MQ_TEST_DATA%/Favorites");
    ASSERT_TRUE(m_favorites.Load(50000, 51999));
    const CFavorit& root = m_favorites.GetRoot();
    EXPECT_EQ(Names(root), (std::vector<CString>{u"A", u"B", u"M-Sub", u"P-Sub2", u"N"}));
    EXPECT_EQ(root.m_Children[0]->m_nCommandId, 50000u);
    EXPECT_EQ(root.m_Children[1]->m_nCommandId, 50001u);
    ASSERT_EQ(root.m_Children[2]->m_Children.size(), 1u);
    EXPECT_EQ(root.m_Children[2]->m_Children[0]->m_nCommandId, 50002u);
    EXPECT_EQ(root.m_Children[2]->m_nCommandId, 0u);
    EXPECT_TRUE(root.m_Children[3]->m_Children.empty());
    EXPECT_EQ(root.m_Children[4]->m_nCommandId, 50003u);

    // B shows that the quotes are stripped from the UTF-16 value while the case of the address is
    // kept.
    EXPECT_EQ(m_favorites.GetUrlById(50000), CString(u"http://a/x.htm"));
    EXPECT_EQ(m_favorites.GetUrlById(50001), CString(u"http://b/y.HTM"));
    EXPECT_EQ(m_favorites.GetUrlById(50002), CString(u"http://c/z"));
    // 50003 is N, which has no URL; 0 is a folder's id; 50999 is inside the range but was never
    // handed out.
    for (UINT id : {50003u, 0u, 50999u}) EXPECT_TRUE(m_favorites.GetUrlById(id).IsEmpty()) << id;
    // An id that matches no shortcut, including the folder id 0, gives -1 instead of an image
    // index.
    EXPECT_EQ(m_favorites.IndexFromCommand(50999), -1);
    EXPECT_EQ(m_favorites.IndexFromCommand(0), -1);

    // Icons: the folder, then a document icon per address extension, asked once per extension.
    const CFavoritesImageList* icons = m_favorites.GetImageList();
    ASSERT_NE(icons, nullptr);
    // The folder icon always sits at image index 0.
    EXPECT_EQ(m_favorites.GetFolderIconIndex(), 0);
    EXPECT_EQ(icons->m_Icons[0].m_Kind, FavoriteIconKind::Folder);
    // a is A's image index, and it is also the index GetUrlIconIndex reports.
    const int a = m_favorites.IndexFromCommand(50000);
    EXPECT_EQ(a, m_favorites.GetUrlIconIndex());
    EXPECT_EQ(m_favorites.IndexFromCommand(50001), a);  // ".HTM" shows the icon of ".htm"
    EXPECT_EQ(m_favorites.IndexFromCommand(50002), m_favorites.IndexFromCommand(50003));  // no extension
    // Three images in all: the folder, the ".htm" document, and one shared by C and N, which have
    // no extension.
    ASSERT_EQ(icons->m_Icons.size(), 3u);
    EXPECT_EQ(icons->m_Icons[static_cast<size_t>(a)].m_Kind, FavoriteIconKind::Document);
    EXPECT_EQ(icons->m_Icons[static_cast<size_t>(a)].m_strExtension, CString(u".htm"));
    // Folders carry the folder image index in m_nImage.
    EXPECT_EQ(root.m_Children[2]->m_nImage, 0);
    EXPECT_EQ(m_favorites.GetIconSize().cx, 16);
}

// The range is inclusive. 50000..50000 allows one shortcut, so only A is listed, and M-Sub is not
// even reached.
TEST_F(FavoritesTest, TheIdRangeLimitsTheScan) {
    SetFavoritesValue(u"%MQ_TEST_DATA%/Favorites");
    ASSERT_TRUE(m_favorites.Load(50000, 50000));
    EXPECT_EQ(Names(m_favorites.GetRoot()), (std::vector<CString>{u"A"}));
    EXPECT_TRUE(m_favorites.GetUrlById(50001).IsEmpty());

    // A second load replaces the first.
    ASSERT_TRUE(m_favorites.Load(50000, 50002));
    // With 50000..50002, M-Sub is kept for C at 50002. P-Sub2 and N come after the last id is used
    // and are dropped.
    EXPECT_EQ(Names(m_favorites.GetRoot()), (std::vector<CString>{u"A", u"B", u"M-Sub"}));
    EXPECT_EQ(m_favorites.GetUrlById(50002), CString(u"http://c/z"));

    // An empty range gives no favourite.
    ASSERT_TRUE(m_favorites.Load(50001, 50000));
    // With first > last, Load still succeeds, but the tree is left empty.
    EXPECT_TRUE(m_favorites.GetRoot().m_Children.empty());
}

// Menu entries take their id, name and URL from the tree. Folders become sub-menus with id 0, even
// when they are empty.
TEST_F(FavoritesTest, MenuAndTreeModelsFollowTheTree) {
    SetFavoritesValue(u"%MQ_TEST_DATA%/Favorites");
    ASSERT_TRUE(m_favorites.Load(50000, 51999));
    CMenuModel menu;
    menu.entries.push_back(CMenuEntry{});
    ASSERT_TRUE(m_favorites.BuildMenu(&menu));
    // The menu was seeded with one entry, yet it ends with exactly the five top-level nodes, so
    // BuildMenu replaces the old content instead of appending to it.
    ASSERT_EQ(menu.entries.size(), 5u);
    EXPECT_EQ(menu.entries[0].id, 50000u);
    EXPECT_EQ(menu.entries[0].text, CString(u"A"));
    EXPECT_EQ(menu.entries[0].data, CString(u"http://a/x.htm"));
    EXPECT_EQ(menu.entries[2].id, 0u);  // a sub-menu
    ASSERT_EQ(menu.entries[2].children.size(), 1u);
    EXPECT_EQ(menu.entries[2].children[0].id, 50002u);
    EXPECT_EQ(menu.entries[3].text, CString(u"P-Sub2"));
    EXPECT_EQ(menu.entries[3].id, 0u);  // an empty sub-menu
    EXPECT_TRUE(menu.entries[3].children.empty());
    EXPECT_FALSE(m_favorites.BuildMenu(nullptr));

    CFavoritesTreeModel tree;
    // As with the menu, three seeded items give way to the five top-level nodes.
    tree.m_Items.resize(3);
    m_favorites.FillTree(&tree);
    EXPECT_EQ(tree.m_pImageList, m_favorites.GetImageList());
    ASSERT_EQ(tree.m_Items.size(), 5u);
    EXPECT_EQ(tree.m_Items[2].m_strText, CString(u"M-Sub"));
    EXPECT_EQ(tree.m_Items[2].m_nImage, m_favorites.GetFolderIconIndex());
    ASSERT_EQ(tree.m_Items[2].m_Children.size(), 1u);
    EXPECT_EQ(tree.m_Items[2].m_Children[0].m_pNode->m_strUrl, CString(u"http://c/z"));
    // Tree items hold plain pointers to the nodes the manager owns, not copies of them.
    EXPECT_EQ(tree.m_Items[0].m_pNode, m_favorites.GetRoot().m_Children[0].get());
}

// A missing key, a missing value and an empty value each fail. A failed load leaves no image list
// and no children.
TEST_F(FavoritesTest, WithoutTheRegistryValueLoadFails) {
    EXPECT_FALSE(m_favorites.Load(50000, 51999));  // no key
    ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey));
    EXPECT_FALSE(m_favorites.Load(50000, 51999));  // no value
    SetFavoritesValue(u"");
    EXPECT_FALSE(m_favorites.Load(50000, 51999));
    EXPECT_EQ(m_favorites.GetImageList(), nullptr);
    EXPECT_TRUE(m_favorites.GetRoot().m_Children.empty());

    // A folder that is not there: loaded, without favourites.
    SetFavoritesValue(CString(m_data.File("missing")));
    EXPECT_TRUE(m_favorites.Load(50000, 51999));
    EXPECT_TRUE(m_favorites.GetRoot().m_Children.empty());
}

// A set name is replaced by its value; an unset name stays as written, % signs included.
TEST(FavoritesText, ExpandsEnvironmentVariables) {
    ::setenv("MQ_TEST_VALUE", "/data", 1);
    EXPECT_EQ(CFavoritesManager::ExpandEnvironmentStrings(u"%MQ_TEST_VALUE%/Favorites"), CString(u"/data/Favorites"));
    EXPECT_EQ(CFavoritesManager::ExpandEnvironmentStrings(u"%MQ_NOT_SET_ANYWHERE%/x"),
              CString(u"%MQ_NOT_SET_ANYWHERE%/x"));
    // The closing % of the unknown name "/" opens the next name: "%/" stays as it is, and
    // "%MQ_TEST_VALUE%" becomes "/data".
    EXPECT_EQ(CFavoritesManager::ExpandEnvironmentStrings(u"100%/%MQ_TEST_VALUE%"), CString(u"100%//data"));
    // The empty name between "%%" and the unset name "b" both stay as written.
    EXPECT_EQ(CFavoritesManager::ExpandEnvironmentStrings(u"a%%b%"), CString(u"a%%b%"));
    ::unsetenv("MQ_TEST_VALUE");
}

// Covers a UTF-8 BOM, section and key matched in any case, spaces around '=', single quotes and
// trailing blanks stripped, ';' comment lines, an empty value that still counts as found, a key in
// the wrong section or before any section, and empty input.
TEST(FavoritesText, ReadsIniValues) {
    struct Case {
        std::string bytes;
        const char16_t* expected;  // null: not found
    };
    const Case cases[] = {
        {"[InternetShortcut]\nURL=http://a/\n", u"http://a/"},
        {"\xEF\xBB\xBF[INTERNETSHORTCUT]\r\nUrl = 'http://q/'  \r\n", u"http://q/"},
        {"[InternetShortcut]\n; URL=http://comment/\nURL=\n", u""},
        {"[Other]\nURL=http://other/\n", nullptr},
        {"URL=http://nosection/\n[InternetShortcut]\n", nullptr},
        {"[InternetShortcut]\nURL=http://caf\xE9/\n", u"http://caf\u00E9/"},  // not UTF-8: Windows-1252
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The preset text shows that a miss leaves the output untouched.
        CString value = u"unchanged";
        const bool found = mq::ReadIniValue(c.bytes, u"InternetShortcut", u"URL", value);
        EXPECT_EQ(found, c.expected != nullptr) << c.bytes;
        EXPECT_EQ(value, CString(c.expected ? c.expected : u"unchanged")) << c.bytes;
    }
}
