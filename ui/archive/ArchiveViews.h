// What the archive tree pane asks of the two windows that show a stored result: the archived
// page view (main view 3) and the information pane. Both implement these interfaces; the main
// window finds them by their type (a view or pane that does not implement one is treated as
// missing) and hands them to the tree pane through IArchiveTreeHost.
//
// No pointer into the result store crosses these calls: a result travels as the store's
// generation when it was chosen and its 64-bit reference. The receiver copies what it needs
// under the store's lock and drops the result when the store's generation has moved on
// (Refresh replaced the store's content).
#pragma once

#include "CString.h"

#include <array>
#include <cstdint>

namespace mq::archive {

// The information record: name, file name, created, Id, description, web address, last run,
// next run.
using CArchiveInfoRecord = std::array<CString, 8>;

// One stored result as the windows hand it on. A negative reference stands for no result
// (a group, vigilet, run or address node).
struct CArchiveResultKey {
    uint64_t generation = 0;
    int64_t reference = -1;
    bool IsResult() const { return reference >= 0; }
};

// The information pane's template ids.
inline constexpr int kInfoTemplateResult = 458;
inline constexpr int kInfoTemplateNone = 459;

class IArchivePageView {
public:
    virtual ~IArchivePageView() = default;
    // Opens `address` in the view. With a result key the view marks that result's changes and
    // keywords once the page has loaded (it reads the result itself, under the store's lock);
    // without one the page shows unmarked ("No information" page, an address).
    virtual void NavigateToText(const CString& address, const CArchiveResultKey& key) = 0;
    // The view's information record; the tree pane fills the first five texts of a result.
    virtual CArchiveInfoRecord& GetInfoRecord() = 0;
};

class IArchiveInfoPane {
public:
    virtual ~IArchiveInfoPane() = default;
    // Shows information template `templateId` filled from `record`; with no record, template
    // 459 ("No information").
    virtual void ShowInfoTemplate(int templateId, const CArchiveInfoRecord* record) = 0;
};

// What the tree pane asks of the main window.
class IArchiveTreeHost {
public:
    virtual ~IArchiveTreeHost() = default;
    virtual IArchivePageView* GetArchivePageView() = 0;  // null when view 3 does not exist
    virtual IArchiveInfoPane* GetArchiveInfoPane() = 0;  // null when the pane does not exist
    // The archived page view is the current main view.
    virtual bool IsArchiveViewCurrent() const = 0;
    virtual void SetStatusBarMessage(const CString& text) = 0;
    // The text of the archive's address box (the combo box of view 3).
    virtual void SetArchiveAddressText(const CString& text) = 0;
    // Opens a page in the archived page view, switching to view 3 first (the main window's
    // OnOpenUrl). The address is "about:blank"-free and never a "javascript:void" text.
    virtual void OpenUrl(const CString& address, const CArchiveResultKey& key) = 0;
    // The result-archive plug-in is loaded.
    virtual bool HasArchivePlugin() const = 0;
};

}  // namespace mq::archive
