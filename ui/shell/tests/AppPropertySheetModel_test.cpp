// The settings sheet's OK, its checks and its spin buttons over a fake store that logs every write.
#include "AppPropertySheetModel.h"

#include "CommonFunctions.h"

#include <gtest/gtest.h>

#include <map>

using namespace mq::shell;

namespace {

// Settings store over a map from names to text: getters use at(), which throws for any name not
// listed, and every setter goes through Write, which fails the test for an unknown name and logs
// each written name in order.
class CFakeStore : public ISettingsStore {
public:
    // The vigilets folder is stored without a final slash while the other folders have one, so the
    // tests can see the model add it on reading and on writing.
    std::map<CString, CString> values = {
        {u"CloseToTray", u"no"},
        {u"MinimizeToTray", u"no"},
        {u"ShowBallonTooltip", u"yes"},
        {u"RunAsWinStartup", u"no"},
        {u"CheckUpdates", u"no"},
        {u"ShowStartupWizard", u"no"},
        {u"ProxyEnable", u"no"},
        {u"ProxyLogin", u"user"},
        {u"ProxyPassword", u"Secret"},
        {u"AuthorName", u"Ann"},
        {u"DefaultTaskName", u"New vigilet"},
        {u"AnalyzeTaskPeriodSec", u"60"},
        {u"TaskThreadMaxCount", u"3"},
        {u"TempPath", u"/tmp/q/"},
        {u"VigiletsPath", u"/home/a/Vigilets"},
        {u"ResultArchivePath", u"/home/a/Snapshots/"},
        {u"ResultArchiveShowSecondLine", u"yes"},
        {u"ResultArchiveShortTextMax", u"300"},
        {u"ResultArchiveDateColumn", u"yes"},
        {u"ResultArchiveGTIDColumn", u"no"},
        {u"ResultArchiveShorttextColumn", u"yes"},
    };
    std::vector<CString> writes;

    CString GetValue(const CString& name) const override { return values.at(name); }
    int GetInt(const CString& name) const override { return CCommonFunctions::TextToInt(values.at(name)); }
    bool GetBool(const CString& name) const override { return CCommonFunctions::IsYes(values.at(name)); }
    // The fake keeps the protected string as plain text, so a written password can be compared
    // directly.
    CString GetProtectedString(const CString& name) const override { return values.at(name); }
    void SetValue(const CString& name, const CString& value) override { Write(name, value); }
    // Integers are written in decimal, for example 4 as "4".
    void SetInt(const CString& name, int value) override { Write(name, CString::Formatted(u"%i", value)); }
    // Booleans are written in the same "yes"/"no" form as the initial values.
    void SetBool(const CString& name, bool value) override { Write(name, value ? u"yes" : u"no"); }
    void SetProtectedString(const CString& name, const CString& value) override { Write(name, value); }

private:
    void Write(const CString& name, const CString& value) {
        // ASSERT_TRUE in a void helper returns from Write on failure, so an unknown name changes
        // neither values nor writes.
        ASSERT_TRUE(values.count(name)) << name.ToUtf8();
        values[name] = value;
        writes.push_back(name);
    }
};

// Fake actions and end step that record every call: MakeFolder fails only for failFolder,
// SetAutostart fails with a fixed message when autostartWorks is false, and AskRestart gives
// answerYes.
class CFakeActions : public ISheetActions, public ISheetEnd {
public:
    bool MakeFolder(const CString& path, CString& error) override {
        made.push_back(path);
        if (path == failFolder) error = u"Not a directory";
        return path != failFolder;
    }
    bool SetAutostart(bool on, CString& error) override {
        autostart.push_back(on);
        if (!autostartWorks) error = u"The file /c/autostart/my-quorrel.desktop cannot be written: Not a directory.";
        return autostartWorks;
    }
    void Tell(const CString& text) override { told.push_back(text); }
    bool AskRestart() override {
        ++asked;
        // Keeps how many saves came before the question, to check the order of saving and asking.
        askedAfterSaves = saves;
        return answerYes;
    }
    void Restart() override { ++restarts; }
    void SaveSettings(bool toPlugins) override {
        ++saves;
        // Counts only the saves that pass the settings on to the plug-ins.
        if (toPlugins) ++handedToPlugins;
    }

    std::vector<CString> made, told;
    std::vector<bool> autostart;
    CString failFolder;
    bool autostartWorks = true;
    bool answerYes = false;
    int asked = 0, restarts = 0, saves = 0, handedToPlugins = 0;
    int askedAfterSaves = -1;  // the saves made before the question
};

class SheetModelTest : public ::testing::Test {
protected:
    // Does what the sheet's OK does: the model's OnOK, then FinishSheet acting on its result
    // through the fake actions.
    CSheetOkResult Ok() {
        const CSheetOkResult result = model.OnOK();
        FinishSheet(result, actions);
        return result;
    }
    // Store and actions are declared before the model, so both exist when the model is constructed
    // with references to them.
    CFakeStore store;
    CFakeActions actions;
    CAppPropertySheetModel model{store, actions};
};

}  // namespace

TEST_F(SheetModelTest, OkAtOnceWritesOnlyTheSixInterfaceOptionsAndSaves) {
    // The model reads the settings when it is built and adds the final slash to the folders.
    EXPECT_EQ(model.tasks.vigiletsPath, u"/home/a/Vigilets/") << "folders read with their slash";
    const CSheetOkResult result = Ok();
    EXPECT_TRUE(result.end);
    // With no page marked shown, only the interface options are written, in this order.
    EXPECT_EQ(store.writes, (std::vector<CString>{u"CloseToTray", u"MinimizeToTray", u"ShowBallonTooltip",
                                                  u"RunAsWinStartup", u"CheckUpdates", u"ShowStartupWizard"}));
    EXPECT_EQ(actions.asked, 0);
    EXPECT_EQ(actions.saves, 1);
    EXPECT_TRUE(actions.autostart.empty());
    // The vigilets folder keeps its stored form without a slash because its page was never marked
    // shown.
    EXPECT_EQ(store.values[u"VigiletsPath"], u"/home/a/Vigilets") << "a page never shown is not written";
}

// Each case changes one value on one shown page; the cases show that restart comparisons ignore
// case for the vigilets folder and the password, and that the author, the short text length and
// close-to-tray never ask for one.
TEST_F(SheetModelTest, WhichChangesAskForARestart) {
    struct Case {
        const char* what;
        std::function<void(CAppPropertySheetModel&)> change;
        int page;
        bool restart;
    };
    const std::vector<Case> cases = {
        {"author only", [](auto& m) { m.tasks.author = u"Bob"; }, kTasksPage, false},
        {"threads 3 to 4", [](auto& m) { m.tasks.threadCount = u"4"; }, kTasksPage, true},
        {"period", [](auto& m) { m.tasks.period = u"65"; }, kTasksPage, true},
        {"vigilets folder in case only", [](auto& m) { m.tasks.vigiletsPath = u"/HOME/a/Vigilets/"; }, kTasksPage,
         false},
        {"temporary folder", [](auto& m) { m.tasks.tempPath = u"/tmp/r"; }, kTasksPage, true},
        {"password in case only", [](auto& m) { m.web.password = u"SECRET"; }, kWebPage, false},
        {"password", [](auto& m) { m.web.password = u"other"; }, kWebPage, true},
        {"proxy on", [](auto& m) { m.web.proxyEnable = true; }, kWebPage, true},
        {"snapshots unchanged", [](auto& m) {}, kArchivePage, false},
        {"short text length", [](auto& m) { m.archive.shortTextMax = u"400"; }, kArchivePage, false},
        {"Id column", [](auto& m) { m.archive.idColumn = true; }, kArchivePage, true},
        {"snapshots folder", [](auto& m) { m.archive.folder = u"/srv/snaps"; }, kArchivePage, true},
        {"close to tray", [](auto& m) { m.interfaceValues.closeToTray = true; }, kInterfacePage, false},
        {"check updates", [](auto& m) { m.interfaceValues.checkUpdates = true; }, kInterfacePage, true},
    };
    // Each case builds a fresh store, actions and model, so every count starts at zero.
    for (const Case& c : cases) {
        CFakeStore store;
        CFakeActions actions;
        CAppPropertySheetModel model(store, actions);
        // A change on a page not marked shown is ignored, so each case marks its own page first.
        model.MarkShown(c.page);
        c.change(model);
        const CSheetOkResult result = model.OnOK();
        FinishSheet(result, actions);
        EXPECT_TRUE(result.end) << c.what;
        EXPECT_EQ(result.restartNeeded, c.restart) << c.what;
        EXPECT_EQ(actions.asked, c.restart ? 1 : 0) << c.what;
        EXPECT_EQ(actions.saves, 1) << c.what;
        // What needs the restart reaches the plug-ins with it.
        EXPECT_EQ(actions.handedToPlugins, c.restart ? 0 : 1) << c.what;
    }
}

TEST_F(SheetModelTest, ARestartQuestionFollowsTheSaveAndYesRestarts) {
    model.MarkShown(kTasksPage);
    // 3 to 4 is a change that needs a restart.
    model.tasks.threadCount = u"4";
    Ok();
    EXPECT_EQ(store.values[u"TaskThreadMaxCount"], u"4");
    EXPECT_EQ(actions.asked, 1);
    // One save already counted when the question came, even though the answer is no.
    EXPECT_EQ(actions.askedAfterSaves, 1) << "saved before the question, whatever its answer";
    EXPECT_EQ(actions.restarts, 0);
    EXPECT_EQ(actions.handedToPlugins, 0);

    // The model is reused, and the store now holds 4, so 5 is again a change that asks for a
    // restart.
    actions.answerYes = true;
    model.tasks.threadCount = u"5";
    Ok();
    EXPECT_EQ(actions.saves, 2);
    // The second OK saves again before the question, and the yes answer restarts once.
    EXPECT_EQ(actions.restarts, 1);
}

TEST_F(SheetModelTest, WrittenValuesAndFolders) {
    model.MarkShown(kTasksPage);
    model.MarkShown(kWebPage);
    model.MarkShown(kArchivePage);
    // Differs from the stored password only in case, which asks for no restart but is still
    // written.
    model.web.password = u"SECRET";
    // Given without a slash; it is written and made with one.
    model.tasks.tempPath = u"/tmp/r";
    Ok();
    EXPECT_EQ(store.values[u"ProxyPassword"], u"SECRET") << "stored even when only its case changed";
    EXPECT_EQ(store.values[u"TempPath"], u"/tmp/r/");
    EXPECT_EQ(store.values[u"VigiletsPath"], u"/home/a/Vigilets/");
    // Each shown page's folder is made with its final slash, in the order temporary, vigilets,
    // snapshots.
    EXPECT_EQ(actions.made, (std::vector<CString>{u"/tmp/r/", u"/home/a/Vigilets/", u"/home/a/Snapshots/"}));
}

// Each case makes one page invalid on top of a valid change elsewhere; OK must then stop before
// any write, folder, save or question, and name the page and its message.
TEST_F(SheetModelTest, OneInvalidPageWritesNothingAnywhere) {
    struct Case {
        int page;
        std::function<void(CAppPropertySheetModel&)> change;
        const char16_t* message;
    };
    const std::vector<Case> cases = {
        {kTasksPage, [](auto& m) { m.tasks.threadCount = u"9"; }, u"Enter an integer between 1 and 5."},
        {kTasksPage, [](auto& m) { m.tasks.threadCount = u"0"; }, u"Enter an integer between 1 and 5."},
        {kTasksPage, [](auto& m) { m.tasks.period = u"4"; }, u"Enter an integer between 5 and 86400."},
        {kTasksPage, [](auto& m) { m.tasks.period = u"6x"; }, u"Enter an integer."},
        {kTasksPage, [](auto& m) { m.tasks.period = u""; }, u"Enter an integer."},
        {kTasksPage, [](auto& m) { m.tasks.period = u"99999999999999"; }, u"Enter an integer between 5 and 86400."},
        {kTasksPage, [](auto& m) { m.tasks.author = CString(std::u16string(256, u'a')); },
         u"Enter no more than 255 characters."},
        {kTasksPage, [](auto& m) { m.tasks.tempPath = CString(std::u16string(262, u'a')); },
         u"Enter no more than 261 characters."},
        {kArchivePage, [](auto& m) { m.archive.shortTextMax = u"1001"; }, u"Enter an integer between 100 and 1000."},
        {kWebPage, [](auto& m) { m.web.login = CString(std::u16string(256, u'a')); },
         u"Enter no more than 255 characters."},
    };
    for (const Case& c : cases) {
        CFakeStore store;
        CFakeActions actions;
        CAppPropertySheetModel model(store, actions);
        // Every page is marked shown, so every page is checked.
        for (int page = 0; page < kPageCount; ++page) model.MarkShown(page);
        // The interface page passes, yet nothing of it may be written while another page fails.
        model.interfaceValues.closeToTray = true;  // a valid change on a page checked before
        c.change(model);
        const CSheetOkResult result = model.OnOK();
        FinishSheet(result, actions);
        EXPECT_FALSE(result.end);
        // The result names the failing page so the sheet can show it with the message.
        EXPECT_EQ(result.page, c.page);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(store.writes.empty()) << CString(c.message).ToUtf8();
        EXPECT_TRUE(actions.made.empty());
        EXPECT_EQ(actions.saves + actions.asked, 0);
    }
    // The fixture's model is untouched: a page with the values as read gives an empty message.
    EXPECT_EQ(model.Validate(kTasksPage), u"") << "a page left as read passes";
}

TEST_F(SheetModelTest, AFolderThatCannotBeMadeKeepsTheSheetOpenNamingIt) {
    model.MarkShown(kArchivePage);
    // Given without a slash; the model adds it before MakeFolder, so the fake fails on the slashed
    // path.
    model.archive.folder = u"/srv/file/snaps";
    actions.failFolder = u"/srv/file/snaps/";
    const CSheetOkResult result = Ok();
    EXPECT_FALSE(result.end);
    EXPECT_EQ(result.page, kArchivePage);
    EXPECT_NE(result.message.Find(u"/srv/file/snaps/"), -1);
    // Folders are made before any setting is written, so the failure leaves the store as it was.
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(SheetModelTest, TheAutostartEntryFollowsTheOptionOrTheOptionStays) {
    // No page is marked shown, yet the interface option is still handled.
    model.interfaceValues.runAtStartup = true;
    CSheetOkResult result = Ok();
    EXPECT_EQ(actions.autostart, std::vector<bool>{true});
    EXPECT_EQ(store.values[u"RunAsWinStartup"], u"yes");
    // Turning autostart on is reported as needing a restart.
    EXPECT_TRUE(result.restartNeeded);

    CFakeStore failing;
    CFakeActions broken;
    broken.autostartWorks = false;
    CAppPropertySheetModel again(failing, broken);
    again.interfaceValues.runAtStartup = true;
    // The same two steps as Ok, on objects of its own.
    result = again.OnOK();
    FinishSheet(result, broken);
    EXPECT_TRUE(result.end);
    // When the entry cannot be made, the option keeps its stored value, the user is told the error
    // once, the sheet still closes, and no restart is needed.
    EXPECT_EQ(failing.values[u"RunAsWinStartup"], u"no");
    ASSERT_EQ(broken.told.size(), 1u);
    EXPECT_NE(broken.told[0].Find(u"my-quorrel.desktop"), -1);
    EXPECT_FALSE(result.restartNeeded);
}

// Spin takes the text, the spin direction and the step: +1 lowers the value by the step and -1
// raises it, for example "60" with -1 and step 5 gives "65"; values stop at 0, so "3" with +1 and
// step 5 gives "0", while "0" with +1 only beeps.
TEST(SheetSpinTest, StepsBeepsAndStops) {
    struct Case {
        const char16_t* text;
        int delta, step;
        CSpinResult expected;
    };
    for (const Case& c : {
             Case{u"1", 1, 1, {CSpinResult::Changed, u"0"}},
             Case{u"0", 1, 1, {CSpinResult::Beep, u"0"}},
             Case{u"0", -1, 1, {CSpinResult::Changed, u"1"}},
             Case{u"60", -1, 5, {CSpinResult::Changed, u"65"}},
             Case{u"60", 1, 5, {CSpinResult::Changed, u"55"}},
             Case{u"3", 1, 5, {CSpinResult::Changed, u"0"}},
             Case{u"300", -1, 100, {CSpinResult::Changed, u"400"}},
             Case{u"300", 1, 100, {CSpinResult::Changed, u"200"}},
             Case{u"", -1, 5, {CSpinResult::Unchanged, u""}},
             Case{u"abc", 1, 5, {CSpinResult::Beep, u"abc"}},
         }) {
        EXPECT_EQ(Spin(c.text, c.delta, c.step), c.expected) << CString(c.text).ToUtf8() << " " << c.delta;
    }
}
