// The demonstration data that the start wizard offers to install: a few vigilets for public
// pages, a vigilet template, and two runs of a vigilet over the project's own demo page and a
// changed copy of it, so that the archive shows marked changes at once. Everything is made by
// the program's own code: the vigilets by the vigilet factory from the system templates, the
// runs by the plug-ins, the pages served from a server on 127.0.0.1. The build packs the result
// into "Demofiles.zip" (folders "Vigilets/", "Templates/", "Web page snapshots/").
#pragma once

#include "CString.h"
#include "TaskData.h"

#include <span>
#include <string>
#include <vector>

namespace mq::demo {

// One demonstration vigilet.
struct CDemoSite {
    const char16_t* name;
    const char16_t* url;     // https
    const char16_t* repeat;  // a repeat period text
    const char16_t* description;
};

// The vigilets for public pages, and the one whose runs are shipped.
std::span<const CDemoSite> DemoSites();
const CDemoSite& DemoPageSite();

// The demo page and its changed copy (the project's own pages, in the source tree).
struct CDemoPages {
    std::string first;
    std::string changed;
};

// The plug-in libraries that carry out the runs.
struct CDemoPlugins {
    std::string web, archive, analysis;
};

// Points every "Download web page" item of `items` (nested ones too) at `url`.
void SetPageAddress(CTaskDataMap& items, const CString& url);

// Runs vigilets with the real plug-ins in a private settings folder and keeps their snapshots
// in `archiveFolder`. Not thread-safe; one run at a time.
class CDemoRunner {
public:
    CDemoRunner();
    ~CDemoRunner();
    CDemoRunner(const CDemoRunner&) = delete;
    CDemoRunner& operator=(const CDemoRunner&) = delete;

    // Loads the plug-ins with a settings file in `workFolder` that sends the snapshots to
    // `archiveFolder` (both ending with "/"). False with `error` saying why.
    bool Start(const CDemoPlugins& plugins, const std::string& workFolder, const std::string& archiveFolder,
               std::string& error);
    // One run of the vigilet file `path` with its page address replaced by `url`; the archive is
    // read into the result store first, so that the run compares with the runs before it. The
    // run's last-run status (LAST_RUN_*) and, when it is not a success, why.
    int Run(const CString& path, const CString& url, std::string& why);

private:
    struct CState;
    CState* m_pState = nullptr;
};

// Makes the whole data set in `stage` (an empty folder ending with "/"): the vigilets, the
// template and the two runs of the demo page vigilet, with the loopback addresses of the runs
// replaced by the demo page's own address. False with `error` saying why.
bool MakeDemoData(const std::string& templatesFolder, const CDemoPages& pages, const CDemoPlugins& plugins,
                  const std::string& stage, std::string& error);

// Packs every file under `folder` into the ZIP `zipPath` (names relative to the folder, "/"
// separated, sorted, mode 0644). False with `error` saying why.
bool ZipFolder(const std::string& folder, const std::string& zipPath, std::string& error);

}  // namespace mq::demo
