// The alert description read from an item's parameters, and the editor's list handed back.
#include "EditorHandBack.h"
#include "AlertInfo.h"

#include "CoreTestEnvironment.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Builds a string-typed parameter; its position is given later, when AddParam adds it to an item.
CParamData Param(int id, const CString& value) {
    CParamData p;
    p.m_nId = id;
    p.m_nType = PARAM_TYPE_STRING;
    p.m_strValue = value;
    return p;
}

// Every alert parameter is set with texts, and the test checks how each text becomes a field of
// CAlertInfo.
TEST(AlertInfo, ReadFromTheParameters) {
    CTaskBase::RegisterOptionTexts();
    CTaskData alert, global;
    const std::pair<int, const char16_t*> params[] = {{PARAM_ID_ALERT_MESSAGE, u"Body"},
                                                      {PARAM_ID_ALERT_TITLE, u"Title"},
                                                      {PARAM_ID_ICON, u"5"},
                                                      {PARAM_ID_ALERT_BOLD, u"YES"},
                                                      {PARAM_ID_ALERT_ANIMATION, u"slide"},
                                                      {PARAM_ID_ALERT_ANIMATION_SPEED, u"30"},
                                                      {PARAM_ID_ALERT_TRANSPARENCY, u"511"},
                                                      {PARAM_ID_ALERT_AUTOCLOSE, u"yes"},
                                                      {PARAM_ID_ALERT_AUTOCLOSE_TIME, u"5"}};
    // ++position numbers the parameters 1 to 9 in the order of the array.
    int position = 0;
    for (const auto& [id, value] : params) alert.AddParam(Param(id, value), ++position);
    // The vigilet id is taken from the global item, not from the alert item.
    global.AddParam(Param(PARAM_ID_VIGILET_ID, u"{ID}"), 1);

    CAlertInfo info;
    // The false argument reads the alert for a run, with the global item supplied.
    ASSERT_TRUE(ReadAlertInfo(alert, &global, false, info));
    EXPECT_EQ(info.m_strText.ToUtf8(), "Body");
    EXPECT_EQ(info.m_strTitle.ToUtf8(), "Title");
    EXPECT_EQ(info.m_nIconIndex, 5);
    // Bold "YES" and auto-close "yes" both read as true, so letter case does not matter for these
    // switches.
    EXPECT_TRUE(info.m_bBoldText);
    // The option text "slide" reads as animation type 2.
    EXPECT_EQ(info.m_nAnimationType, 2u);
    EXPECT_EQ(info.m_nAnimationSpeed, 30u);
    // 511 is 0x1FF; only its low byte 0xFF is kept, which gives 255.
    EXPECT_EQ(info.m_nTransparency, 255u) << "the low byte";
    EXPECT_TRUE(info.m_bAutoClose);
    EXPECT_EQ(info.m_nAutoCloseTime, 5);
    EXPECT_EQ(info.m_strVigiletId.ToUtf8(), "{ID}");

    // One parameter missing: nothing for a run's alert, empty text for the editor's test.
    CTaskData partial;
    // Only the message and the animation are present; title, icon, bold, speed, transparency and
    // auto-close are missing.
    partial.AddParam(Param(PARAM_ID_ALERT_MESSAGE, u"Only"), 1);
    partial.AddParam(Param(PARAM_ID_ALERT_ANIMATION, u"Zoom"), 2);
    // A title set in advance shows whether a failed read writes anything into the result.
    CAlertInfo untouched;
    untouched.m_strTitle = u"kept";
    EXPECT_FALSE(ReadAlertInfo(partial, &global, false, untouched));
    EXPECT_EQ(untouched.m_strTitle.ToUtf8(), "kept");
    // A null global item with true (the editor's test) still succeeds. Missing texts become empty
    // or zero, and the text "Zoom" reads as animation type 0 here.
    ASSERT_TRUE(ReadAlertInfo(partial, nullptr, true, info));
    EXPECT_EQ(info.m_strText.ToUtf8(), "Only");
    EXPECT_TRUE(info.m_strTitle.IsEmpty());
    EXPECT_EQ(info.m_nIconIndex, 0) << "an empty icon text is image 0";
    EXPECT_EQ(info.m_nAnimationType, 0u);
    EXPECT_FALSE(info.m_bAutoClose);
}

// Each test gets its own temporary folder, removed on teardown, and an application model with its
// own lock; option texts are registered first.
class HandBack : public ::testing::Test {
protected:
    void SetUp() override {
        CTaskBase::RegisterOptionTexts();
        m_folder = mq::fs::MakeTempDirectory("mq-hand-back");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override { mq::fs::RemoveTree(m_folder); }
    // A vigilet file with its entry appended to the model's list.
    CString AddVigilet(CTaskBase& model, const std::string& name) {
        std::mutex lock;
        CTaskBase maker(lock);
        maker.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        const CString path(m_folder + "/" + name + ".ql_vigilet");
        maker.CreateGlobalParametersItem(1, CString(name), u"", u"", u"", u"It's not used", u"Normal", u"Once only",
                                         path, u"Stop vigilet execution", u"Don't save messages");
        EXPECT_TRUE(CTaskBase::SaveVigiletFile(path, maker.GetTaskItems()));
        model.UpdateVigiletListEntry(path);
        return path;
    }
    std::string m_folder;
    std::mutex m_appLock;
    CTaskBase m_app{m_appLock};
};

TEST_F(HandBack, ASavedVigiletReachesTheListAlsoAfterCancelAndARunsDataStays) {
    AddVigilet(m_app, "ran");
    // The editor works on a copy taken now.
    std::mutex editorLock;
    CTaskBase editor(editorLock);
    CTaskList list;
    std::vector<int> rows;
    // The editor's copy is taken before the editor adds "new" and before the application's entry
    // changes, so the two lists drift apart as they would while the editor is open.
    m_app.GetVigiletList(list, rows);
    editor.SetVigiletList(list, rows);
    const CString saved = AddVigilet(editor, "new");

    // Meanwhile the first vigilet ran.
    CTaskListEntry* entry = m_app.GetVigiletListEntry(0);
    // The run results are set only on the application's entry after the copy, so the editor's list
    // still holds the old values.
    entry->m_nLastRunStatus = 6;
    entry->m_strLastRun = u"05/06/2024 07:08:09";

    const CString listPath(m_folder + "/vigilet_list.xml");
    CEditorResult result;
    editor.GetVigiletList(result.list, result.visibleRows);
    // An empty savedPath counts as a cancel: the hand-back returns false and the application keeps
    // its single vigilet.
    EXPECT_FALSE(HandBackEditorList(m_app, result, listPath)) << "cancelled without a save";
    EXPECT_EQ(m_app.GetVigiletCount(), 1);

    // With a saved path the editor's list is taken, giving two vigilets. Entry 0 keeps the
    // last-run time from the application, not from the editor's stale copy, and the list file
    // written to listPath names both the new file and that time.
    result.savedPath = saved;
    ASSERT_TRUE(HandBackEditorList(m_app, result, listPath));
    EXPECT_EQ(m_app.GetVigiletCount(), 2);
    EXPECT_EQ(m_app.GetVigiletListEntry(0)->m_strLastRun.ToUtf8(), "05/06/2024 07:08:09");
    const std::string file = ReadText(listPath.ToUtf8());
    EXPECT_NE(file.find("new.ql_vigilet"), std::string::npos);
    EXPECT_NE(file.find("lastrun=\"05/06/2024 07:08:09\""), std::string::npos) << file;
}

}  // namespace
