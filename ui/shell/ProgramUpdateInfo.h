// The update check: the maker's program description (an XML file in the PAD format) is fetched
// into memory over https, its published version read and compared with the running program's.
// Nothing is written to disk and nothing else the description names is ever fetched or opened:
// the download addresses are read, never used.
//
// CUpdateCheck runs one check on a thread of its own. The thread never touches a window: when the
// published version is newer it hands the question to the GUI thread through the poster it was
// given, once. Stop() sets the stop flag that reaches the transfer, waits for the thread with a
// bound and, past it, lets the thread go on alone; from then on it posts nothing.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class CProgramUpdateInfo : public CCommonFunctions {
public:
    // Largest description accepted, headers included.
    static constexpr size_t kMaxDescriptionBytes = 1024 * 1024;
    // Longest time the download may take.
    static constexpr long kTimeLimitSeconds = 60;

    enum { kProgramInfo = 0, kDownloadUrls = 1 };

    CProgramUpdateInfo() = default;

    void SetProxy(const CString& login, const CString& password);
    // The flag that aborts the download (may be null; must outlive Download).
    void SetStopFlag(const std::atomic<bool>* stop) { m_pStop = stop; }
    // Trust the certificates of this PEM file instead of the system's (a test server's).
    void SetCaFile(const std::string& path) { m_strCaFile = path; }

    // Fetches the description at `address` (https only, also after redirects; TLS verified; at
    // most kMaxDescriptionBytes) and parses it. True when it arrived and held at least one of
    // `Program_Info` and `Web_Info`.
    bool Download(const CString& address);
    // Parses a description held in memory; true when it is XML (within the reader's nesting
    // limit) and holds at least one of the two sections.
    bool ParseText(const std::string& bytes);
    // Parses a description file of at most kMaxDescriptionBytes.
    bool Parse(const CString& path);

    // A value of `Program_Info` (kProgramInfo) or of `Web_Info`'s `Download_URLs`
    // (kDownloadUrls); empty when missing or for another selector.
    CString GetValue(const CString& name, int map) const;
    // Whether the published `Program_Version` is above the running program's version.
    bool IsNewerVersion() const;
    // Whether `published` is above `running`, part by part; false when either is empty or "???".
    static bool IsNewerVersion(const CString& published, const CString& running);

private:
    std::map<CString, CString> m_ProgramInfo;
    std::map<CString, CString> m_DownloadUrls;
    bool m_bUseProxy = false;
    CString m_strProxyLogin;
    CString m_strProxyPassword;
    const std::atomic<bool>* m_pStop = nullptr;
    std::string m_strCaFile;
};

// The page a user is sent to for a newer version: "%s?myquorrel&ver=%s" with the updates page and
// the running version with underscores. Empty when there is no updates page.
CString UpdatesPageQuery(const CString& updatesPage);

struct CUpdateCheckOptions {
    CString descriptionAddress;  // nothing is checked without one
    bool useProxy = false;
    CString proxyLogin;
    CString proxyPassword;
    std::string caFile;  // empty: the system's certificates
};

class CUpdateCheck {
public:
    // Hands a function to the GUI thread; called from the check's thread.
    using Poster = std::function<void(std::function<void()>)>;

    CUpdateCheck() = default;
    ~CUpdateCheck();
    CUpdateCheck(const CUpdateCheck&) = delete;
    CUpdateCheck& operator=(const CUpdateCheck&) = delete;

    // Starts the check; when the published version is newer, `onNewer` is posted once through
    // `post`. False when a check runs already, there is no description address or no thread
    // could be started.
    bool Start(const CUpdateCheckOptions& options, Poster post, std::function<void()> onNewer);
    // Stops the check: sets its stop flag and waits up to `bound` for the thread. True when it
    // ended (or none ran); false when it was left to finish alone, cut off from the poster.
    bool Stop(std::chrono::milliseconds bound);
    bool IsRunning() const;

private:
    struct State;
    std::shared_ptr<State> m_pState;
};
