// The vigilet editor with a large vigilet: 10,000 items besides the Global parameters, 1,000 groups
// of nine page downloads whose type has a plug-in's icon, each download with nine parameters (a
// 27 MB file). Loading it into the in-memory tree (target under 100 ms) and into the editor's own
// tree as the editor opens a file, until the tree and the grid are painted (under 1.5 s); saving
// it from the tree (under 200 ms); a selection change that fills the grid with the Global
// parameters (15 properties, four groups; under 15 ms); moving a group of 500 children one place
// (under 50 ms). And a vigilet written by hand whose name is one word of 10 MB, opened in the
// editor. The windows need an X display: scripts/bench runs this under Xvfb.
#include "FileSystem.h"
#include "TaskEditor.h"
#include "VigiletIo.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kGroups = 1000;
constexpr int kBigGroupChildren = 500;
constexpr int kSmallGroups = 50;  // after the big group: room for one move down per iteration

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lets the windows catch up: every pending event and the painting it causes.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

// The page-download plug-in as the editor sees it: one task type with a 16 x 16 icon.
class CBenchPlugin : public CPluginBase {
public:
    int GetModuleCode() override { return MODULE_CODE_WEB_PAGES; }
    int GetTaskTypeCount() override { return 1; }
    int FindTaskTypeIndex(int type) override { return type == TASK_TYPE_DOWNLOAD_WEB_PAGE ? 0 : -1; }
    int GetTaskTypeAt(int index) override { return index == 0 ? TASK_TYPE_DOWNLOAD_WEB_PAGE : 0; }
    CString GetTaskTypeName(int) override { return CString(u"Download web page"); }
    HICON GetTaskTypeIcon(int) override {
        auto* icon = new CIconData;
        icon->width = icon->height = 16;
        icon->pixels.assign(256, 0xFF3465A4u);
        return icon;
    }
};

CParamData Param(int id, int type, const char16_t* name, const CString& value, const char16_t* group = u"Main") {
    CParamData param;
    param.m_nId = id;
    param.m_nType = type;
    param.m_strName = name;
    param.m_strDescription = u"A parameter of the item, as the plug-in describes it.";
    param.m_strGroupName = group;
    param.m_strValue = value;
    param.m_bEditable = true;
    return param;
}

CTaskData Download(int id) {
    CTaskData item;
    item.m_nId = id;
    item.m_nType = TASK_TYPE_DOWNLOAD_WEB_PAGE;
    const CString name = CString::Formatted(u"Download web page %.3i", id);
    item.AddParam(Param(PARAM_ID_NAME, PARAM_TYPE_STRING, u"Name", name), 1);
    item.AddParam(Param(PARAM_ID_DESCRIPTION, PARAM_TYPE_MULTILINESTRING, u"Description", u"Downloads one page."), 2);
    item.AddParam(Param(PARAM_ID_URL, PARAM_TYPE_WEBURL, u"Web page (Url)",
                        CString::Formatted(u"https://example.org/news/%i.html", id)),
                  3);
    item.AddParam(Param(PARAM_ID_SITE_BASE_URL, PARAM_TYPE_WEBURL, u"Site base url", u"https://example.org/"), 4);
    item.AddParam(Param(PARAM_ID_CHANGE_PICTURE_TAGS, PARAM_TYPE_DOWNLREMOVECOMBO, u"Pictures", u"Download", u"Page"),
                  5);
    item.AddParam(Param(PARAM_ID_CHANGE_STYLES, PARAM_TYPE_DOWNLREMOVECOMBO, u"Styles", u"Download", u"Page"), 6);
    item.AddParam(Param(PARAM_ID_REMOVE_SCRIPTS, PARAM_TYPE_REMOVECOMBO, u"Scripts", u"Remove", u"Page"), 7);
    item.AddParam(Param(PARAM_ID_USE_PAGE_ELEMENTS, PARAM_TYPE_LOGICAL, u"Use page elements", u"No", u"Page"), 8);
    item.AddParam(Param(PARAM_ID_TYPE, PARAM_TYPE_STRING, u"Type", u"Download web page", u"System"), 9);
    return item;
}

// A vigilet file: the Global parameters item, then one group of `children` downloads per entry
// of `groups`, the groups numbered in order.
std::string WriteVigilet(const std::string& path, const std::vector<int>& groups) {
    std::mutex lock;
    CTaskBase maker(lock);
    maker.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    maker.CreateGlobalParametersItem(1, u"A large vigilet", u"Watches many pages.", u"Author", u"05/01/2024 08:00:00",
                                     u"It's not used", u"Normal", u"Every day", CString(path),
                                     u"Stop vigilet execution", u"Don't save messages");
    CTaskDataMap items;
    items.Insert(1, *maker.GetTaskItems().Find(1));
    int id = 1;
    for (size_t g = 0; g < groups.size(); ++g) {
        const int groupId = ++id;
        maker.AddTaskItem(TASK_TYPE_GROUP, groupId);
        maker.CreateGroupItem(groupId, CString::Formatted(u"Group %i", static_cast<int>(g) + 1), u"Pages of a site",
                              false);
        CTaskData group = *maker.GetTaskItems().Find(groupId);
        maker.RemoveTaskItem(groupId);
        for (int c = 0; c < groups[g]; ++c) {
            ++id;
            group.m_Children.Insert(id, Download(id));
        }
        items.Insert(groupId, group);
    }
    if (!CTaskBase::SaveVigiletFile(CString(path), items)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// A vigilet as written by hand, whose name is one word of 10 MB, with one download.
std::string WriteLongNameVigilet(const std::string& path) {
    std::mutex lock;
    CTaskBase maker(lock);
    maker.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    maker.CreateGlobalParametersItem(1, CString(std::u16string(10u << 20, u'W')), u"Watches one page.", u"Author",
                                     u"05/01/2024 08:00:00", u"It's not used", u"Normal", u"Every day", CString(path),
                                     u"Stop vigilet execution", u"Don't save messages");
    CTaskDataMap items;
    items.Insert(1, *maker.GetTaskItems().Find(1));
    items.Insert(2, Download(2));
    if (!CTaskBase::SaveVigiletFile(CString(path), items)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// The files, made once and removed at exit.
struct CFiles {
    std::string root, data, large, move, longName;
    CFiles() {
        CTaskBase::RegisterOptionTexts();  // the task type texts of the reader and the writer
        root = mq::fs::MakeTempDirectory("mq-editor-bench");
        data = root + "/";
        mq::fs::MakeDirectories(root + "/Vigilets");
        large = WriteVigilet(root + "/Vigilets/large.ql_vigilet", std::vector<int>(kGroups, 9));
        std::vector<int> groups(kSmallGroups + 1, 9);
        groups[0] = kBigGroupChildren;
        move = WriteVigilet(root + "/Vigilets/move.ql_vigilet", groups);
        longName = WriteLongNameVigilet(root + "/Vigilets/long.ql_vigilet");
    }
    ~CFiles() { mq::fs::RemoveTree(root); }
};

const CFiles& Files() {
    static CFiles files;
    return files;
}

CBenchPlugin g_Plugin;

CModuleMap Modules() {
    CModuleMap modules;
    CModuleData record;
    record.m_nCode = MODULE_CODE_WEB_PAGES;
    record.m_pObject = &g_Plugin;
    modules[record.m_nCode] = record;
    return modules;
}

// The engine's task image list as the editor's tree starts it: the seven built-in images.
void ResetImages(CImageList& images) {
    images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    CIconData blank;
    blank.width = blank.height = 16;
    blank.pixels.assign(256, 0);
    for (int i = 0; i < 7; ++i) images.Add(&blank);
}

// ---- The engine's functions on the in-memory tree ----

struct CMemoryVigilet {
    std::mutex lock;
    CTaskBase model{lock};
    CImageList images;
    CMemoryEditorTree tree;
    CTaskVariableMap variables;
    CMemoryVigilet() {
        ResetImages(images);
        model.CopyModules(Modules(), &images);
    }
    bool Load(const std::string& path) {
        variables[kVigiletFilenameVariable] = CString(path);
        return model.LoadTaskItemsToTree(CString(path), &tree, &variables);
    }
};

double FileMiB(const std::string& path) {
    uint64_t bytes = 0;
    mq::fs::FileSize(path, bytes);
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The reference: the file read and parsed into a document as the editor parses it (without the
// parser's line numbers), nothing more.
void BM_BareParse(benchmark::State& state) {
    for (auto _ : state) {
        TiXmlDocument document;
        document.SetTabSize(0);
        const auto start = std::chrono::steady_clock::now();
        if (!mq::vigilet_io::LoadXmlFile(CString(Files().large), 64ull << 20, document))
            state.SkipWithError("the vigilet did not parse");
        state.SetIterationTime(Seconds(start));
    }
    state.counters["file_mib"] = FileMiB(Files().large);
}
BENCHMARK(BM_BareParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadIntoMemoryTree(benchmark::State& state) {
    const std::string& path = Files().large;
    size_t items = 0;
    for (auto _ : state) {
        CMemoryVigilet vigilet;
        const auto start = std::chrono::steady_clock::now();
        if (!vigilet.Load(path)) state.SkipWithError("the vigilet did not load");
        state.SetIterationTime(Seconds(start));
        items = vigilet.tree.GetCount();
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_LoadIntoMemoryTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SaveFromTree(benchmark::State& state) {
    CMemoryVigilet vigilet;
    if (!vigilet.Load(Files().large)) {
        state.SkipWithError("the vigilet did not load");
        return;
    }
    const CString list(Files().data + "vigilet_list.xml");
    const std::string saved = Files().root + "/Vigilets/large.ql_vigilet";
    for (auto _ : state) {
        int index = -1;
        const auto start = std::chrono::steady_clock::now();
        if (!vigilet.model.SaveVigiletFileFromTree(&vigilet.tree, list, &index, false))
            state.SkipWithError("the vigilet was not saved");
        state.SetIterationTime(Seconds(start));
    }
    state.counters["file_mib"] = FileMiB(saved);
}
BENCHMARK(BM_SaveFromTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The editor's commands without windows: every question answered "No".
class CQuietSeams : public mq::vigilets::IEditorSeams {
public:
    int Message(const CMessageText&, UINT, UINT) override { return IDNO; }
    CString ChooseFileToOpen(const CString&, const CString&) override { return CString(); }
    int PickTaskType(bool) override { return -1; }
    void Beep() override {}
    bool PlaySound(const CString&, CString&) override { return false; }
    int ShowAlert(const CAlertInfo&) override { return -1; }
    bool CloseAlert(int) override { return false; }
};

// The editor's move command on the in-memory tree: the model's part of the move below.
void BM_MoveGroupMemoryTree(benchmark::State& state) {
    CMemoryVigilet vigilet;
    CQuietSeams seams;
    mq::vigilets::CEditorSettings settings;
    settings.vigiletsFolder = CString(Files().root + "/Vigilets/");
    mq::vigilets::CTaskEditorModel editor(vigilet.model, seams, settings);
    editor.SetTree(&vigilet.tree);
    if (!editor.OpenVigiletFile(CString(Files().move))) {
        state.SkipWithError("the vigilet did not load");
        return;
    }
    HTREEITEM big = vigilet.tree.GetChildItem(editor.GetRootNode());
    for (auto _ : state) {
        editor.Select(big);
        const auto start = std::chrono::steady_clock::now();
        editor.OnMoveDown();
        state.SetIterationTime(Seconds(start));
        big = vigilet.tree.GetSelectedItem();
    }
    HTREEITEM child = vigilet.tree.GetChildItem(big);
    int children = 0;
    for (; child; child = vigilet.tree.GetNextSiblingItem(child)) ++children;
    state.counters["children"] = children;
}
BENCHMARK(BM_MoveGroupMemoryTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmallGroups / 2);

// ---- The editor's windows ----

// An editor shown and initialised without a vigilet; Open() opens the file.
class CEditorWindow {
public:
    explicit CEditorWindow(const std::string& path) : m_strPath(path) {
        ResetImages(m_Images);
        CEditorEnvironment env;
        env.settings.vigiletsFolder = CString(Files().root + "/Vigilets/");
        env.settings.listPath = CString(Files().data + "vigilet_list.xml");
        env.dataFolder = CString(Files().data);
        env.modules = &m_Modules;
        env.taskImages = &m_Images;
        env.showBalloonTips = false;
        m_pEditor = new CTaskEditor(m_Lock, env);
        m_pEditor->SetVigiletList(CString(Files().data + "vigilet_editor_settings.xml"), {}, {}, false, CString());
        m_pEditor->Create(nullptr);
        m_pEditor->Show();
        m_pEditor->InitDialog();
        Settle();
    }
    ~CEditorWindow() {
        m_pEditor->Destroy();
        Settle();
    }
    // What the editor does when it opens a file: the items into the tree, the task images into
    // the tree's list, the root selected and its parameters in the grid; then the painting.
    bool Open() {
        const bool opened = m_pEditor->Commands().OpenVigiletFile(CString(m_strPath));
        Paint();
        return opened && m_pEditor->Commands().GetRootNode() != nullptr;
    }
    void Paint() {
        wxTheApp->Yield(true);
        m_pEditor->Update();
    }
    CTaskEditor& Editor() { return *m_pEditor; }
    CMFCColumnTreeCtrlEx& Tree() { return *m_pEditor->GetItemsView()->GetTree(); }
    // Selects the node as a click does: the tree's selection, then the pane's reaction (the
    // tree reports no selection made by the program).
    void Select(HTREEITEM node) {
        Tree().SelectItem(node);
        m_pEditor->GetItemsView()->OnTreeSelChanged();
    }

private:
    std::string m_strPath;
    std::mutex m_Lock;
    CModuleMap m_Modules = Modules();
    CImageList m_Images;
    CTaskEditor* m_pEditor = nullptr;
};

void BM_OpenInEditor(benchmark::State& state) {
    size_t images = 0;
    for (auto _ : state) {
        CEditorWindow window(Files().large);
        const auto start = std::chrono::steady_clock::now();
        if (!window.Open()) state.SkipWithError("the vigilet did not load");
        state.SetIterationTime(Seconds(start));
        images = static_cast<size_t>(window.Tree().GetImages()->GetImageCount());
    }
    state.counters["tree_images"] = static_cast<double>(images);
}
BENCHMARK(BM_OpenInEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A name of one word of 10 MB: the editor opens the file until its tree and its grid are painted
// (target: a couple of seconds at most), the name cut to its maximum.
void BM_OpenLongNameInEditor(benchmark::State& state) {
    for (auto _ : state) {
        CEditorWindow window(Files().longName);
        const auto start = std::chrono::steady_clock::now();
        if (!window.Open()) state.SkipWithError("the vigilet did not load");
        state.SetIterationTime(Seconds(start));
        int shown = -1;
        for (const mq::vigilets::CGridProperty& p : window.Editor().GetPropertyView()->GridModel().Properties())
            if (p.id == PARAM_ID_NAME) shown = p.value.GetLength();
        state.counters["name_shown"] = shown;
    }
}
BENCHMARK(BM_OpenLongNameInEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SelectGlobalParameters(benchmark::State& state) {
    CEditorWindow window(Files().large);
    if (!window.Open()) {
        state.SkipWithError("the vigilet did not load");
        return;
    }
    const HTREEITEM root = window.Editor().Commands().GetRootNode();
    const HTREEITEM group = window.Tree().GetChildItem(root);
    for (auto _ : state) {
        window.Select(group);
        Settle();
        const auto start = std::chrono::steady_clock::now();
        window.Select(root);
        window.Paint();
        state.SetIterationTime(Seconds(start));
    }
    const auto& grid = window.Editor().GetPropertyView()->GridModel();
    state.counters["properties"] = static_cast<double>(grid.Properties().size());
    state.counters["groups"] = static_cast<double>(grid.Groups().size());
}
BENCHMARK(BM_SelectGlobalParameters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The big group moved one place down: the editor writes it again below its neighbour, deletes the
// old node and selects the new one.
void BM_MoveGroupInEditor(benchmark::State& state) {
    CEditorWindow window(Files().move);
    if (!window.Open()) {
        state.SkipWithError("the vigilet did not load");
        return;
    }
    HTREEITEM big = window.Tree().GetChildItem(window.Editor().Commands().GetRootNode());
    for (auto _ : state) {
        window.Select(big);
        Settle();
        const auto start = std::chrono::steady_clock::now();
        window.Editor().Commands().OnMoveDown();
        window.Paint();
        state.SetIterationTime(Seconds(start));
        big = window.Tree().GetSelectedItem();
    }
    int children = 0;
    for (HTREEITEM child = window.Tree().GetChildItem(big); child; child = window.Tree().GetNextSiblingItem(child))
        ++children;
    state.counters["children"] = children;
}
BENCHMARK(BM_MoveGroupInEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSmallGroups / 2);

}  // namespace

int main(int argc, char** argv) { return mq::bench::RunWindowBenchmarks(argc, argv, "bench_vigilet_editor"); }
