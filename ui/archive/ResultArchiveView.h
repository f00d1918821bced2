// Main view 3: one stored result page of the snapshot archive, with the elements that changed in
// its run and its keywords marked once the page has loaded. The user may follow links out of the
// page and come back; the view keeps the archive's address box and the information pane in step.
//
// Stored pages come from anywhere: they show with their scripts off, only files inside the
// archive folder, the program's pages and web addresses the user asked for are loaded (see
// ArchivePageRules.h), and the marks go in through one script of the program's own. The view
// holds no pointer into the result store: it keeps the result's (generation, reference) and its
// own copy of what it marks with, taken under the store's lock; a store whose generation moved on
// (Refresh) makes it drop the result. GUI thread only.
#pragma once

#include "ArchivePageRules.h"
#include "ArchiveViews.h"
#include "HtmlCtrlExView.h"
#include "PageScript.h"
#include "Types.h"

#include <functional>
#include <string>

class CResultArchivePreviewVariants;

namespace mq::archive {

// What the view asks of the main window. Without one the view only browses: the information
// pane, the address box, the status bar and the ribbon's progress are left alone.
class IArchiveViewHost {
public:
    virtual ~IArchiveViewHost() = default;
    virtual void ShowInfoTemplate(int templateId, const CArchiveInfoRecord* record) = 0;
    virtual void SetArchiveAddressText(const CString& text) = 0;
    virtual void ShowRibbonProgress(bool show) = 0;
    virtual void SetStatusBarMessage(const CString& text) = 0;
};

inline constexpr int kInfoTemplateUrl = 462;

}  // namespace mq::archive

class CResultArchiveView : public mq::ui::CHtmlCtrlExView, public mq::archive::IArchivePageView {
public:
    CResultArchiveView();
    // Created at once as a child of `parent`.
    CResultArchiveView(wxWindow* parent, wxWindowID id);

    void SetHost(mq::archive::IArchiveViewHost* host) { m_pHost = host; }
    // The store the view reads its results from (the program's; the view never writes it).
    void SetStore(const CResultArchivePreviewVariants* store) { m_pStore = store; }
    // The folder whose files the view shows.
    void SetArchiveFolder(const CString& folder) { m_Folder = mq::archive::CArchiveFolder(folder); }
    const mq::archive::CArchiveFolder& GetArchiveFolder() const { return m_Folder; }

    // Makes `key` the current result (one that is no result clears it) and, with an address,
    // loads it through the loading page. False, and only the result changed, without an address.
    bool OpenResult(const CString& address, const mq::archive::CArchiveResultKey& key);
    // IArchivePageView
    void NavigateToText(const CString& address, const mq::archive::CArchiveResultKey& key) override {
        OpenResult(address, key);
    }
    mq::archive::CArchiveInfoRecord& GetInfoRecord() override { return m_Info; }

    static bool IsOwnPageUrl(const CString& address) { return mq::archive::IsOwnPageUrl(address); }
    // Marks every occurrence of `keyword` on the page shown: wrapped in the colour, or the
    // element around it unwrapped.
    void HighlightKeyword(const CString& keyword, bool wrap, COLORREF colour);
    // Opens what the archive's address box says: a file inside the archive or a web address;
    // false, loading nothing, for anything else.
    bool GoToAddress(const CString& text);

    // Commands: Back (489), Forward (490), Refresh (592, 134), Stop (593, 136).
    void OnBack();
    void OnForward();
    void OnRefresh();
    void OnStop();

    const mq::archive::CArchiveResultKey& GetResultKey() const { return m_Key; }
    bool HasResult() const { return m_bHasResult; }
    // The web address the current result was downloaded from; empty without a result.
    const CString& GetResultAddress() const { return m_strResultAddress; }

    // Called once the marks of a page are in: the elements marked and the keyword occurrences.
    using MarksDone = std::function<void(int changed, int keywords)>;
    void SetMarksDoneHandler(MarksDone handler) { m_MarksDone = std::move(handler); }

protected:
    // The engine settings of stored pages.
    void OnEngineCreated() override;
    void OnPageNavigated(const CString& url) override;
    void OnPageCompleted(const CString& url) override;
    uint32_t GetDownloadFlags() const override { return 0xC0041510; }
    void OnStatusText(const CString& text) override;
    bool ArePageScriptsAllowed() const override { return false; }
    mq::ui::ENavigationAction OnNavigationRequest(const mq::ui::CNavigationRequest& request) override;

private:
    void Init();
    // Copies what the result marks with out of the store; false when the store no longer holds it.
    bool TakeResult(const mq::archive::CArchiveResultKey& key);
    void DropResult();
    // `url` is the current result's own page in the archive folder.
    bool IsResultPage(const CString& url) const;
    void Mark(const mq::ui::CPageMarks& marks);
    // The address the engine loads for `address`: a path becomes a "file:" address.
    static std::string LoadAddress(const CString& address);
    void NavigateAddress(const std::string& url);

    mq::archive::CArchiveInfoRecord m_Info;
    mq::archive::CArchiveResultKey m_Key;
    bool m_bHasResult = false;
    mq::ui::CPageMarks m_Marks;
    std::string m_strResultFile;  // the result's page, resolved
    CString m_strResultAddress;
    const CResultArchivePreviewVariants* m_pStore = nullptr;
    mq::archive::CArchiveFolder m_Folder;
    mq::archive::IArchiveViewHost* m_pHost = nullptr;
    MarksDone m_MarksDone;
    unsigned m_nPage = 0;  // counts completed pages: a late marking answer of an older page is dropped
};
