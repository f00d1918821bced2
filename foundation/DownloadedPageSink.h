// What the host lends the web plug-in, in its host-object table under the task type "Download web
// page": a look at each page a run downloaded, before the page is processed.
//
// The host knows what decides a run's outcome besides the page (the vigilet's items, the
// snapshots the run compares with, the plug-ins themselves). When all of it and the page are as
// they were for an earlier run whose outcome it kept, it answers true: the run ends with that
// outcome, and the item returns success without processing the page or attaching any result.
#pragma once

#include "TaskData.h"

#include <string_view>

class CDownloadedPageSink {
public:
    // `items` and `itemId` are those the item was run with; `processing` says how the plug-in
    // would process the page (anything of its own that its results depend on besides the items
    // and the page); `page` is the page as downloaded. Called on the run's worker thread.
    virtual bool OfferDownloadedPage(const CTaskDataMap* items, int itemId, std::string_view processing,
                                     std::string_view page) = 0;

protected:
    ~CDownloadedPageSink() = default;
};
