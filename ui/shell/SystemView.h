// The system page: main view 2, the program's about page. It shows the program's name, legal
// notice, web site, version and release date and the plug-in modules registered when it is
// filled, with a picture; the page is one of the program's own (460). Pictures load, nothing
// else is asked of the engine. GUI thread only.
#pragma once

#include "DHTMLView.h"
#include "PluginBase.h"

class CSystemView : public mq::ui::CDHTMLView {
public:
    static constexpr uint32_t kDownloadFlags = 0x40010;

    CSystemView();
    // Records the page's texts with the module list of `modules` and opens the page; the texts
    // are put in when it completes.
    void Fill(const CModuleMap& modules);
    // Pages completed so far: the filled page once per switch to it.
    int GetCompletedPages() const { return m_nCompletedPages; }

protected:
    uint32_t GetDownloadFlags() const override { return kDownloadFlags; }
    void OnDocumentComplete(const CString&) override { ++m_nCompletedPages; }

private:
    int m_nCompletedPages = 0;
};
