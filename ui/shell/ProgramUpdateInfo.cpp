/*
 * Reads a program description, fetched over https or read from a file, into two name-to-text maps
 * and compares its published version with the running executable's. Download and Parse cap the
 * size and hand the bytes to ParseText, which fills the maps through ReadSection; GetValue and
 * IsNewerVersion read them afterwards. CUpdateCheck runs one download-and-compare on a detached
 * thread that shares a State with its owner through a shared_ptr. The State's lock orders the
 * thread's single post against Stop, which may give up waiting and cut the thread off.
 */
#include "ProgramUpdateInfo.h"

#include "Curl.h"
#include "FileSystem.h"
#include "Version.h"
#include "Xml.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Adds each child element of `section` under its name; of two with the same name the first counts.
void ReadSection(const TiXmlElement* section, std::map<CString, CString>& values) {
    for (const TiXmlElement* child = section->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* text = child->GetText();
        // A child without text is kept with an empty value, so GetValue cannot tell it from a
        // missing one.
        values.emplace(CString::FromUtf8(child->Value() ? child->Value() : ""),
                       text ? CString::FromUtf8(text) : CString());
    }
}

}  // namespace

void CProgramUpdateInfo::SetProxy(const CString& login, const CString& password) {
    m_strProxyLogin = login;
    m_strProxyPassword = password;
    m_bUseProxy = true;
}

bool CProgramUpdateInfo::Download(const CString& address) {
    if (address.IsEmpty()) return false;
    std::string body;
    {
        // The braces end the transfer object's life before the body is parsed.
        CCurl curl(m_bUseProxy, m_strProxyLogin, m_strProxyPassword);
        curl.SetHttpsOnly();
        curl.SetMaxResponseBytes(kMaxDescriptionBytes);
        curl.SetTimeLimit(kTimeLimitSeconds);
        curl.SetStopFlag(m_pStop);
        if (!m_strCaFile.empty()) curl.SetCaFile(m_strCaFile);
        CString charset;
        bool isUtf8 = false;
        if (!curl.Download(address, body, charset, isUtf8)) return false;
    }
    return ParseText(body);
}

bool CProgramUpdateInfo::Parse(const CString& path) {
    std::string bytes;
    // One byte past the limit is asked for: a file of exactly 1048576 bytes passes, while a larger
    // one yields 1048577 bytes and fails the size test.
    if (path.IsEmpty() || !mq::fs::ReadFile(path.ToUtf8(), bytes, kMaxDescriptionBytes + 1) ||
        bytes.size() > kMaxDescriptionBytes)
        return false;
    return ParseText(bytes);
}

bool CProgramUpdateInfo::ParseText(const std::string& bytes) {
    TiXmlDocument document;
    if (!mq::ParseXml(document, bytes)) return false;
    const TiXmlElement* root = document.RootElement();
    if (!root) return false;
    bool programInfo = false;
    bool webInfo = false;
    // The loop stops once both sections are seen; a later duplicate section is skipped. The maps
    // are never cleared, so a second parse only adds names not yet present.
    for (const TiXmlElement* child = root->FirstChildElement(); child && !(programInfo && webInfo);
         child = child->NextSiblingElement()) {
        const std::string_view name = child->Value() ? child->Value() : "";
        if (name == "Program_Info" && !programInfo) {
            programInfo = true;
            ReadSection(child, m_ProgramInfo);
        } else if (name == "Web_Info" && !webInfo) {
            webInfo = true;
            // A Web_Info without Download_URLs still counts as found.
            if (const TiXmlElement* urls = child->FirstChildElement("Download_URLs")) ReadSection(urls, m_DownloadUrls);
        }
    }
    return programInfo || webInfo;
}

CString CProgramUpdateInfo::GetValue(const CString& name, int map) const {
    const std::map<CString, CString>* values = map == kProgramInfo    ? &m_ProgramInfo
                                               : map == kDownloadUrls ? &m_DownloadUrls
                                                                      : nullptr;
    if (!values) return CString();
    const auto found = values->find(name);
    return found == values->end() ? CString() : found->second;
}

bool CProgramUpdateInfo::IsNewerVersion() const {
    return IsNewerVersion(GetValue(u"Program_Version", kProgramInfo),
                          GetFileVersion(CString::FromUtf8(mq::fs::ExecutablePath())));
}

bool CProgramUpdateInfo::IsNewerVersion(const CString& published, const CString& running) {
    if (published.IsEmpty() || running.IsEmpty() || published == u"???" || running == u"???") return false;
    int32_t p[4] = {0, 0, 0, 0};
    int32_t r[4] = {0, 0, 0, 0};
    SplitVersion(published, &p[0], &p[1], &p[2], &p[3]);
    SplitVersion(running, &r[0], &r[1], &r[2], &r[3]);
    for (int k = 0; k < 4; ++k)
        if (p[k] != r[k]) return p[k] > r[k];
    return false;
}

CString UpdatesPageQuery(const CString& updatesPage) {
    if (updatesPage.IsEmpty()) return CString();
    // The version's dots become underscores: for a version "1.2.3" the result is
    // "page?myquorrel&ver=1_2_3".
    CString version(mq::kVersionText16);
    version.Replace(u".", u"_");
    return CString::Formatted(u"%s?myquorrel&ver=%s", updatesPage, version);
}

// ---- the check's thread

struct CUpdateCheck::State {
    std::mutex lock;
    std::condition_variable ended;
    std::atomic<bool> stop{false};
    bool done = false;
    bool cutOff = false;  // the owner stopped waiting: post nothing
    Poster post;
    std::function<void()> onNewer;
};

namespace {

void RunCheck(const std::shared_ptr<void>& keep, CUpdateCheckOptions options, std::atomic<bool>& stop,
              const std::function<void()>& report) {
    (void)keep;
    CProgramUpdateInfo info;
    if (options.useProxy) info.SetProxy(options.proxyLogin, options.proxyPassword);
    info.SetStopFlag(&stop);
    info.SetCaFile(options.caFile);
    // The stop flag is read again after the compare, so a check stopped at that point reports
    // nothing.
    if (info.Download(options.descriptionAddress) && info.IsNewerVersion() && !stop.load()) report();
}

}  // namespace

// A zero bound sets the stop flag and cuts the thread off without blocking the destructor.
CUpdateCheck::~CUpdateCheck() { Stop(std::chrono::milliseconds(0)); }

bool CUpdateCheck::Start(const CUpdateCheckOptions& options, Poster post, std::function<void()> onNewer) {
    if (IsRunning() || options.descriptionAddress.IsEmpty()) return false;
    auto state = std::make_shared<State>();
    state->post = std::move(post);
    state->onNewer = std::move(onNewer);
    try {
        // The lambda holds its own copy of the shared_ptr, so the State outlives this object when
        // Stop gives up waiting.
        std::thread([state, options] {
            RunCheck(state, options, state->stop, [&state] {
                // Under the lock, so that a Stop that gives up waiting sees either the post done
                // or nothing posted.
                std::lock_guard<std::mutex> guard(state->lock);
                if (!state->cutOff && state->post && state->onNewer) state->post(state->onNewer);
            });
            std::lock_guard<std::mutex> guard(state->lock);
            state->done = true;
            state->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // m_pState stays empty, so IsRunning keeps returning false.
        return false;
    }
    m_pState = std::move(state);
    return true;
}

bool CUpdateCheck::Stop(std::chrono::milliseconds bound) {
    if (!m_pState) return true;
    // Taking the state out makes IsRunning false at once, so a new Start is allowed even while the
    // old thread finishes.
    std::shared_ptr<State> state = std::move(m_pState);
    state->stop = true;
    std::unique_lock<std::mutex> guard(state->lock);
    const bool ended = state->ended.wait_for(guard, bound, [&state] { return state->done; });
    // Set under the same lock that report takes: a report either completed before this point or
    // finds cutOff set and posts nothing.
    state->cutOff = true;
    state->post = nullptr;
    state->onNewer = nullptr;
    return ended;
}

bool CUpdateCheck::IsRunning() const {
    if (!m_pState) return false;
    std::lock_guard<std::mutex> guard(m_pState->lock);
    return !m_pState->done;
}
