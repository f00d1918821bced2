// Fakes for the editor's headless tests: the seams (scripted answers, recorded requests), an
// in-process plug-in that counts its parameter lists, and a temporary vigilets folder.
#pragma once

#include "FileSystem.h"
#include "ItemTestKit.h"
#include "TaskEditorModel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

// The success of ReadFile is not passed on, so callers get only the text that ended up in the
// buffer, which starts empty.
inline std::string ReadFileText(const std::string& path) {
    std::string bytes;
    mq::fs::ReadFile(path, bytes);
    return bytes;
}

namespace mq::test {

using ::MakeParam;

// Stands in for the editor's dialogs and system calls: each request is recorded in a public field,
// and each answer comes from a field the test sets beforehand.
class CFakeSeams : public mq::vigilets::IEditorSeams {
public:
    int Message(const CMessageText& text, UINT options, UINT style) override {
        messages.push_back(text.IsId() ? std::to_string(text.Id()) : text.Text().ToUtf8());
        // With no scripted answer left, a Yes/No box gets IDNO and any other box gets IDOK; for
        // example, MB_YESNO | MB_ICONQUESTION masked with MB_TYPEMASK leaves MB_YESNO, so the
        // answer is IDNO.
        if (answers.empty()) return (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    CString ChooseFileToOpen(const CString& filter, const CString& defaultExt) override {
        lastFilter = filter;
        return fileToOpen;
    }
    int PickTaskType(bool inGroup) override {
        pickedInGroup = inGroup;
        return typeToPick;
    }
    void Beep() override { ++beeps; }
    bool PlaySound(const CString& path, CString& reason) override {
        played.push_back(path.ToUtf8());
        reason = playReason;
        return playResult;
    }
    int ShowAlert(const CAlertInfo& info) override {
        alerts.push_back(info);
        // Hands out ids 0, 1, 2 and so on in the order the alerts are shown.
        return nextAlertId++;
    }
    bool CloseAlert(int id) override {
        closed.push_back(id);
        return true;
    }
    std::optional<mq::vigilets::CPageElementsAnswer> PickPageElements(const CString& address,
                                                                      const CString& items) override {
        // Only the address is recorded, not the items; an empty pageAnswer means the picker gives
        // no answer.
        constructorAddress = address.ToUtf8();
        return pageAnswer;
    }
    void ClearGrid() override { ++gridCleared; }
    void SelectionChanged() override {
        // Does nothing unless the test has set onSelection.
        if (onSelection) onSelection();
    }

    std::vector<std::string> messages;
    std::deque<int> answers;
    CString fileToOpen, lastFilter;
    int typeToPick = -1;
    bool pickedInGroup = false;
    int beeps = 0;
    std::vector<std::string> played;
    bool playResult = true;
    CString playReason;
    std::vector<CAlertInfo> alerts;
    std::vector<int> closed;
    int nextAlertId = 0;
    std::optional<mq::vigilets::CPageElementsAnswer> pageAnswer;
    std::string constructorAddress;
    int gridCleared = 0;
    std::function<void()> onSelection;
};

// A plug-in offering "Download web page" (code 1) or the analysis groups (code 3).
class CListPlugin : public CPluginBase {
public:
    explicit CListPlugin(int code) : m_nCode(code) {}
    int GetModuleCode() override { return m_nCode; }
    // Returns the position of the type in Types(), or -1. With code 1, type 2 gives 0. With code
    // 3, types 3 and 12 give 0 and 1.
    int FindTaskTypeIndex(int type) override {
        return type == Types()[0] ? 0 : Types().size() > 1 && type == Types()[1] ? 1 : -1;
    }
    int GetTaskTypeAt(int index) override {
        // Returns type 0 for an index outside Types().
        return index >= 0 && index < static_cast<int>(Types().size()) ? Types()[index] : 0;
    }
    CString GetTaskTypeName(int index) override {
        // Ignores the index, so both analysis types are named "Analysis".
        return m_nCode == 1 ? CString(u"Download web page") : CString(u"Analysis");
    }
    HICON GetTaskTypeIcon(int) override { return new CIconData; }
    CParamDataMap* BuildParameterList(int type) override {
        // Foreign types get null and are not counted. Each list that is built adds one to built,
        // and FreeParameterList adds one to freed, so a test can check that every list handed out
        // came back.
        if (FindTaskTypeIndex(type) < 0) return nullptr;
        ++built;
        auto* list = new CParamDataMap;
        (*list)[1] = MakeParam(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Name");
        (*list)[2] = MakeParam(PARAM_ID_URL, PARAM_TYPE_WEBURL, u"Web page (Url)");
        return list;
    }
    void FreeParameterList(CParamDataMap* list) override {
        ++freed;
        delete list;
    }
    std::vector<int> Types() const { return m_nCode == 1 ? std::vector<int>{2} : std::vector<int>{3, 12}; }
    int built = 0, freed = 0;

private:
    int m_nCode;
};

// An editor model over an in-memory tree with the two plug-ins and a temporary vigilets folder.
class CEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder paths end in a slash, and all three paths live under a fresh temporary root
        // that TearDown removes. A fatal failure here ends SetUp, and the test body is skipped.
        m_root = mq::fs::MakeTempDirectory("mq-editor-model");
        ASSERT_FALSE(m_root.empty());
        ASSERT_TRUE(mq::fs::MakeDirectories(m_root + "/Vigilets"));
        m_settings.vigiletsFolder = CString(m_root + "/Vigilets/");
        m_settings.snapshotsFolder = CString(m_root + "/Snapshots/");
        m_settings.listPath = CString(m_root + "/vigilet_list.xml");
        m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
        CIconData blank;
        for (int i = 0; i < 7; ++i) m_images.Add(&blank);
        CModuleMap modules;
        // Registers both plug-ins keyed by their module codes (1 and 3), so the model can find
        // them by code.
        for (CPluginBase* plugin : {static_cast<CPluginBase*>(&m_web), static_cast<CPluginBase*>(&m_logic)}) {
            CModuleData record;
            record.m_nCode = plugin->GetModuleCode();
            record.m_pObject = plugin;
            modules[record.m_nCode] = record;
        }
        // Modules are copied into the model before Reset builds the editor model on top of it.
        m_model.CopyModules(modules, &m_images);
        Reset();
    }
    void TearDown() override { mq::fs::RemoveTree(m_root); }
    // Builds a new editor model over the same data, seams and settings, and points it at the
    // in-memory tree again.
    void Reset() {
        m_editor = std::make_unique<mq::vigilets::CTaskEditorModel>(m_model, m_seams, m_settings);
        m_editor->SetTree(&m_tree);
    }
    std::string Folder() const { return m_root + "/Vigilets/"; }
    std::vector<std::string> Children(HTREEITEM parent, int column = 0) const {
        std::vector<std::string> texts;
        for (HTREEITEM i = m_tree.GetChildItem(parent); i; i = m_tree.GetNextSiblingItem(i))
            texts.push_back(m_tree.GetItemText(i, column).ToUtf8());
        return texts;
    }
    HTREEITEM Child(HTREEITEM parent, int n) const {
        HTREEITEM i = m_tree.GetChildItem(parent);
        while (i && n-- > 0) i = m_tree.GetNextSiblingItem(i);
        return i;
    }
    HTREEITEM Add(int type, HTREEITEM at) {
        m_editor->Select(at);
        // Scripts the answer that the type picker will give to OnAddTask, then returns whatever
        // the tree has selected afterwards.
        m_seams.typeToPick = type;
        m_editor->OnAddTask();
        return m_tree.GetSelectedItem();
    }
    CString Value(int itemId, int paramId) {
        const CTaskData* item = m_model.GetTaskItems().Find(itemId);
        const CParamData* param = item ? item->FindParam(paramId) : nullptr;
        return param ? param->m_strValue : CString(u"<none>");
    }

    std::string m_root;
    std::mutex m_lock;
    // Declared after m_lock, so the lock is constructed before the model that is given it.
    CTaskBase m_model{m_lock};
    CMemoryEditorTree m_tree;
    CImageList m_images;
    CListPlugin m_web{1}, m_logic{3};
    CFakeSeams m_seams;
    mq::vigilets::CEditorSettings m_settings;
    // Declared last, so it is destroyed first, before the model, seams and settings it was built
    // on.
    std::unique_ptr<mq::vigilets::CTaskEditorModel> m_editor;
};

}  // namespace mq::test
