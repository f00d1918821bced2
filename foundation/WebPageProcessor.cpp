// CWebPageProcessor itself (see WebPageProcessor.h): its settings, the download, the tidy pass
// and Process, which ties the parts together (the tag scanner's depth check and text wrapping,
// the libtidy document, the emitter and the element records), and the addresses and images.
// Process and RunTidy run their work on a thread with a large stack, kept for later work.
#include "WebPageProcessor.h"

#include "Curl.h"
#include "PageText.h"
#include "SignalStack.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace mq::page;
using mq::NodeIs;
using mq::OwnedTidyBuffer;
using mq::SetTidyOptions;
using mq::TidyAbandoned;

namespace {

// ---- URL helpers (libcurl's URL API) ----

struct CurlUrl {
    // curl_url() may give null when it cannot allocate; Set and Get then fail rather than use a
    // null handle, and the destructor frees only a handle it has.
    CURLU* handle = curl_url();
    ~CurlUrl() {
        if (handle) curl_url_cleanup(handle);
    }
    CurlUrl() = default;
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    // Schemes libcurl does not support, spaces and characters that need percent-encoding are all
    // accepted, so that pages' own addresses parse; ResolvedUrls parses the page address with the
    // same flags, so both sides of a resolution are read alike.
    static constexpr unsigned kSetFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

    // Setting a relative reference on a handle that already holds an address resolves it against
    // that address, which MakeAbsoluteUrl relies on.
    bool Set(const std::string& url) {
        return handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), kSetFlags) == CURLUE_OK;
    }
    // False, with value untouched, when the part is absent (a port given nowhere, for one);
    // libcurl's copy of the text is freed once value holds its own.
    bool Get(CURLUPart part, std::string& value) const {
        char* text = nullptr;
        if (!handle || curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text) return false;
        value = text;
        curl_free(text);
        return true;
    }
};

// "scheme:" at the start of a reference (RFC 3986: a letter, then letters, digits, "+", "-", ".").
bool HasScheme(std::string_view url) {
    // "mailto:x" gives true; "img/a.png" stops at '/' and "a.png" reaches the end with no ':',
    // both false; "1x:" is false at once, since a scheme starts with a letter.
    if (url.empty() || !IsAsciiLetter(url[0])) return false;
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return true;
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    }
    return false;
}

// The default download function: one transfer with the request's proxy, stop flag, time limit and
// shared connections, with the reply filled from what the transfer reports.
CDownloadReply DownloadWithCurl(const CDownloadRequest& request) {
    CDownloadReply reply;
    CCurl curl(request.m_bUseProxy, request.m_strProxyLogin, request.m_strProxyPassword);
    curl.SetStopFlag(request.m_pStopFlag);
    curl.SetTimeLimit(request.m_nTimeLimitSeconds);
    curl.SetConnections(request.m_pConnections);
    CString charsetText;
    reply.m_bReceived = curl.Download(request.m_strUrl, reply.m_body, charsetText, reply.m_bIsUtf8);
    reply.m_strCharset = charsetText;
    // The content type is read from the headers only when something was received.
    if (reply.m_bReceived) reply.m_strContentType = CCurl::ContentType(curl.SplitHeaders());
    reply.m_nResultCode = curl.GetLastResult();
    // A received reply carries the transfer's error text; a failed one carries the reason it
    // failed.
    reply.m_strErrorText = reply.m_bReceived ? curl.GetErrorText() : curl.GetFailureReason();
    curl.Cleanup();
    return reply;
}

// Texts that Fail leaves as the last error, one for each way a page can fail.
const char16_t* const kEmptyPageText = u"The page is empty.";
const char16_t* const kTooDeepText = u"The page is nested too deeply to be processed.";
const char16_t* const kTooLargeText = u"The page is too large to be processed.";
const char16_t* const kTidyFailedText = u"The page could not be cleaned.";
const char16_t* const kTidyTooSlowText = u"The page could not be cleaned in the time allowed.";
const char16_t* const kStoppedText = u"Processing of the page was stopped.";
const char16_t* const kNoThreadText = u"The page could not be processed: no thread could be started.";

}  // namespace

// ---- mq helpers ----

namespace mq {

namespace {

// Threads with a large stack, kept for the next piece of work: making a thread and mapping,
// zeroing and unmapping its stack for every page would cost more than many a page's own work.
// An idle thread waits for work; at most kMaxIdleThreads of them are kept, and when the
// library is unloaded (or the program ends) the idle ones are ended and joined.
class StackThreadPool {
public:
    static constexpr size_t kMaxIdleThreads = 8;
    // Stack above this much below its top is given back to the system after each piece of
    // work, so that one deep page does not keep its stack for the life of the thread.
    static constexpr size_t kKeptStackBytes = 1024 * 1024;

    // Only idle workers are joined here; a worker busy in Run meets m_bClosing when Give takes it
    // back, and is ended there. They are joined after the lock is dropped, since each needs the
    // lock to wake and leave Main.
    ~StackThreadPool() {
        std::vector<Worker*> idle;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bClosing = true;
            idle.swap(m_Idle);
            for (Worker* worker : idle) {
                worker->quit = true;
                worker->wake.notify_one();
            }
        }
        for (Worker* worker : idle) {
            pthread_join(worker->thread, nullptr);
            delete worker;
        }
    }

    // Hands work to a worker with the wanted stack and blocks until it is done. An exception
    // thrown by the work is caught on the worker and rethrown here after the worker is given back,
    // so callers catch TidyAbandoned and the like as if the work had run on their own thread.
    // False only when no worker could be had.
    bool Run(size_t stackBytes, const std::function<void()>& work) {
        Worker* worker = Take(stackBytes);
        if (!worker) return false;
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            // work points at the caller's function, which outlives the wait below; the worker
            // clears it when it takes it.
            worker->work = &work;
            worker->done = false;
            worker->wake.notify_one();
            // The predicate covers spurious wakeups: the worker sets done under the same lock
            // before it notifies.
            worker->finished.wait(lock, [worker] { return worker->done; });
            error = std::exchange(worker->error, nullptr);
        }
        Give(worker);
        if (error) std::rethrow_exception(error);
        return true;
    }

private:
    // work, error, done and quit are read and written only under the pool's m_Lock.
    struct Worker {
        StackThreadPool* pool = nullptr;
        pthread_t thread{};
        size_t stackBytes = 0;
        std::condition_variable wake;
        std::condition_variable finished;
        const std::function<void()>* work = nullptr;
        std::exception_ptr error;
        bool done = false;
        bool quit = false;
    };

    // Each worker thread waits under the pool's lock, runs each piece of work with the lock
    // released so that callers and other workers can go on, then trims its stack and reports done.
    static void* Main(void* argument) {
        // libtidy's deep recursion runs here: a stack overflow must still reach the crash handler.
        EnsureAltSignalStack();
        auto* worker = static_cast<Worker*>(argument);
        StackThreadPool& pool = *worker->pool;
        std::unique_lock<std::mutex> lock(pool.m_Lock);
        for (;;) {
            worker->wake.wait(lock, [worker] { return worker->quit || worker->work; });
            // Leaves only when quit is set and no work is pending; whoever set quit joins the
            // thread and deletes the worker.
            if (!worker->work) return nullptr;
            const std::function<void()>* work = std::exchange(worker->work, nullptr);
            lock.unlock();
            try {
                (*work)();
            } catch (...) {
                worker->error = std::current_exception();
            }
            // The stack is trimmed before done is reported, so a worker goes idle only with its
            // deep pages given back.
            ReleaseDeepStack();
            lock.lock();
            worker->done = true;
            worker->finished.notify_one();
        }
    }

    // Gives the pages of this thread's stack that lie deeper than kKeptStackBytes back.
    static void ReleaseDeepStack() {
        // The stack grows down from base + size, so its deep part is [base, base + size -
        // kKeptStackBytes). With a 64 MiB stack, the lowest 63 MiB, rounded down to whole pages,
        // are dropped with MADV_DONTNEED and read as zero if the stack reaches them again.
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &base, &size) == 0 && size > kKeptStackBytes) {
            const long page = sysconf(_SC_PAGESIZE);
            const auto low = reinterpret_cast<uintptr_t>(base);
            uintptr_t end = low + size - kKeptStackBytes;
            if (page > 0) end -= end % static_cast<uintptr_t>(page);
            if (end > low) madvise(base, end - low, MADV_DONTNEED);
        }
        pthread_attr_destroy(&attributes);
    }

    // A thread's stack size is fixed when it is made, so only an idle worker made with the same
    // size is reused; idle workers of other sizes stay where they are.
    Worker* Take(size_t stackBytes) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            for (auto it = m_Idle.begin(); it != m_Idle.end(); ++it) {
                if ((*it)->stackBytes != stackBytes) continue;
                Worker* worker = *it;
                m_Idle.erase(it);
                return worker;
            }
        }
        // The unique_ptr frees the worker if no thread is started; once one is, the raw pointer is
        // handed on, and Give or the destructor deletes it.
        auto worker = std::make_unique<Worker>();
        worker->pool = this;
        worker->stackBytes = stackBytes;
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return nullptr;
        const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                             pthread_create(&worker->thread, &attributes, &Main, worker.get()) == 0;
        pthread_attr_destroy(&attributes);
        return started ? worker.release() : nullptr;
    }

    // Keeps the worker idle while the pool is open and has room; otherwise ends its thread,
    // setting quit under the lock and joining after it is released, since the thread needs the
    // lock to see quit.
    void Give(Worker* worker) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (!m_bClosing && m_Idle.size() < kMaxIdleThreads) {
                m_Idle.push_back(worker);
                return;
            }
            worker->quit = true;
            worker->wake.notify_one();
        }
        pthread_join(worker->thread, nullptr);
        delete worker;
    }

    std::mutex m_Lock;
    std::vector<Worker*> m_Idle;
    bool m_bClosing = false;
};

}  // namespace

// A function-local static: made on first use with thread-safe initialisation, destroyed with the
// program's other statics, which joins its idle threads.
bool RunWithStack(size_t stackBytes, const std::function<void()>& work) {
    static StackThreadPool pool;
    return pool.Run(stackBytes, work);
}

}  // namespace mq

// ---- CWebPageProcessor ----

CWebPageProcessor::CWebPageProcessor() : m_download(&DownloadWithCurl) {
    // Pairs of an entity, named or numeric, and its character, copied into m_EntityTable in this
    // order.
    static const struct {
        const char16_t* entity;
        const char16_t* character;
    } kEntities[] = {
        {u"&nbsp;", u" "},      {u"&quot;", u"\""},    {u"&#34;", u"\""},      {u"&apos;", u"'"},
        {u"&#39;", u"'"},       {u"&amp;", u"&"},      {u"&#38;", u"&"},       {u"&lt;", u"<"},
        {u"&#60;", u"<"},       {u"&gt;", u">"},       {u"&#62;", u">"},       {u"&copy;", u"\u00A9"},
        {u"&#169;", u"\u00A9"}, {u"&reg;", u"\u00AE"}, {u"&#174;", u"\u00AE"}, {u"&middot;", u"\u00B7"},
        {u"&dot;", u"\u00B7"},
    };
    for (const auto& row : kEntities) m_EntityTable.emplace_back(CString(row.entity), CString(row.character));
}

CWebPageProcessor::~CWebPageProcessor() = default;

void CWebPageProcessor::SetProxy(bool useProxy, const CString& login, const CString& password) {
    m_bUseProxy = useProxy;
    m_strProxyLogin = login;
    m_strProxyPassword = password;
    // Reused connections are built with the proxy settings, so a set already in use is replaced by
    // one built with the new ones.
    if (m_pConnections) ReuseConnections();
}

void CWebPageProcessor::ReuseConnections() {
    // Any earlier set of connections is released when the new one takes its place.
    m_pConnections = std::make_unique<CCurlConnections>(m_bUseProxy, m_strProxyLogin, m_strProxyPassword);
}

void CWebPageProcessor::SetGeneratorInfo(const CString& name, const CString& version) {
    m_strGeneratorName = name;
    m_strGeneratorVersion = version;
}

void CWebPageProcessor::SetImagesFolder(int32_t imagesMode, const CString& folder) {
    m_nImagesMode = imagesMode;
    m_strImagesFolder = folder;
    // A trailing '/' lets AddResource append a file name directly: "img" becomes "img/". An empty
    // folder stays empty, and AddResource then adds nothing.
    if (!m_strImagesFolder.IsEmpty() && m_strImagesFolder.Right(1) != u"/") m_strImagesFolder += u'/';
}

void CWebPageProcessor::SetBaseUrl(const CString& pageUrl) {
    // Both addresses are emptied first, so an address that does not parse leaves them empty and
    // MakeAbsoluteUrl leaves references as they are.
    m_strBaseUrl.Empty();
    m_strPageUrl.Empty();
    CurlUrl url;
    std::string scheme, host, port, path;
    if (!url.Set(Utf8(pageUrl)) || !url.Get(CURLUPART_SCHEME, scheme) || !url.Get(CURLUPART_HOST, host)) return;
    url.Get(CURLUPART_PORT, port);  // only an explicit port
    url.Get(CURLUPART_PATH, path);
    // The last segment is dropped only when it holds a dot after the last slash: "/a/b.html" gives
    // "/a/", "/a/b" is taken as a folder and gives "/a/b/", and "/x.y/z" is kept whole.
    const size_t lastSlash = path.rfind('/');
    const size_t lastDot = path.rfind('.');
    if (lastDot != std::string::npos && (lastSlash == std::string::npos || lastDot > lastSlash))
        path.erase(lastSlash == std::string::npos ? 0 : lastSlash);
    std::string base = scheme + "://" + host;
    if (!port.empty()) base += ":" + port;
    base += path;
    if (base.back() != '/') base += '/';
    m_strBaseUrl = Wide(base);
    std::string full;
    // m_strPageUrl is libcurl's own rendering of the address, the one MakeAbsoluteUrl resolves
    // against.
    if (url.Get(CURLUPART_URL, full)) m_strPageUrl = Wide(full);
}

void CWebPageProcessor::SetDownloadFunction(DownloadFunction download) {
    // A null function brings back the libcurl download, so m_download is never empty when Download
    // calls it.
    m_download = download ? std::move(download) : DownloadFunction(&DownloadWithCurl);
}

CDownloadReply CWebPageProcessor::Download(const CString& url) {
    CDownloadRequest request;
    request.m_strUrl = url;
    request.m_bUseProxy = m_bUseProxy;
    request.m_strProxyLogin = m_strProxyLogin;
    request.m_strProxyPassword = m_strProxyPassword;
    request.m_pStopFlag = m_pStopFlag;
    request.m_nTimeLimitSeconds = m_nTransferTimeLimitSeconds;
    request.m_pConnections = m_pConnections.get();
    // Every download, page or image, leaves its result code, error text and content type as the
    // last ones, also when it fails.
    CDownloadReply reply = m_download(request);
    m_nLastErrorCode = reply.m_nResultCode;
    m_strLastErrorText = reply.m_strErrorText;
    m_strLastContentType = reply.m_strContentType;
    return reply;
}

bool CWebPageProcessor::DownloadPage(const CString& url, std::string& page) {
    if (url.IsEmpty()) return false;
    CDownloadReply reply = Download(url);
    if (!reply.m_bReceived) return false;
    m_bPageIsUtf8 = reply.m_bIsUtf8;
    // The body is decoded to UTF-8 from the reported charset, or taken as UTF-8 when the transfer
    // said so; page is filled whenever something arrived, even when the result code then makes the
    // call false.
    page = mq::DecodeCharsetToUtf8(reply.m_body, reply.m_bIsUtf8 ? std::string("utf-8") : Utf8(reply.m_strCharset));
    return reply.m_nResultCode == 0;
}

bool CWebPageProcessor::DownloadToFile(const CString& url, const CString& path, std::string* bytes) {
    if (url.IsEmpty()) return false;
    CDownloadReply reply = Download(url);
    if (!reply.m_bReceived || reply.m_nResultCode != 0) return false;
    const bool written = SaveBytesToFile(path, reply.m_body.data(), reply.m_body.size());
    if (bytes) bytes->assign(reply.m_body.c_str());
    return written;
}

bool CWebPageProcessor::DownloadBytes(const CString& url, std::string& bytes) {
    if (url.IsEmpty()) return false;
    CDownloadReply reply = Download(url);
    if (!reply.m_bReceived || reply.m_nResultCode != 0) return false;
    bytes = std::move(reply.m_body);
    return true;
}

void CWebPageProcessor::Fail(const CString& text) { m_strLastErrorText = text; }

// OverMemory, like any reason not named, gets the general failure text.
void CWebPageProcessor::FailAbandoned(int reason) {
    switch (reason) {
        case TidyAbandoned::Stopped: Fail(kStoppedText); break;
        case TidyAbandoned::OverTime: Fail(kTidyTooSlowText); break;
        default: Fail(kTidyFailedText); break;
    }
}

// The budget's count is taken as milliseconds and turned into nanoseconds: 2000 puts the deadline
// 2,000,000,000 ns of this thread's CPU time ahead, and zero or less sets none. The clock is per
// thread, so this must run on the thread that then runs libtidy, as the work lambdas do.
void CWebPageProcessor::StartTidyClock() {
    m_nTidyCpuDeadline = m_TidyTimeBudget.count() > 0
                             ? mq::ThreadCpuNanoseconds() + static_cast<int64_t>(m_TidyTimeBudget.count()) * 1000000
                             : 0;
}

// ---- Tidy ----

bool CWebPageProcessor::RunTidy(const std::string& page, std::string& out, int32_t flags, CTidyDocument* document) {
    // An empty page fails with no error text; a page nested deeper than kMaxNestingDepth is
    // refused before libtidy sees it.
    if (page.empty()) return false;
    if (mq::MeasureNestingDepth(page, kMaxNestingDepth) > kMaxNestingDepth) {
        Fail(kTooDeepText);
        return false;
    }
    std::string result;
    bool ok = false;
    // Without a caller's document one is made here and freed on return; a caller's document keeps
    // the parsed tree afterwards.
    std::unique_ptr<CTidyDocument> own;
    if (!document) {
        own = std::make_unique<CTidyDocument>();
        document = own.get();
    }
    try {
        const auto work = [&] {
            // The tag table lock is taken on the worker thread and held for the whole pass, and
            // the clock starts on the thread whose CPU time it counts.
            std::lock_guard<std::recursive_mutex> tidyLock(mq::TidyTagTableLock());
            StartTidyClock();
            ok = RunTidyHere(page, &result, flags, *document);
        };
        if (!mq::RunWithStack(kWorkerStackBytes, work)) {
            Fail(kNoThreadText);
            return false;
        }
    } catch (const TidyAbandoned& abandoned) {
        FailAbandoned(abandoned.reason);
        return false;
    } catch (const std::exception&) {
        // Any other standard exception, above all running out of memory, is reported as a page too
        // large; out is changed only on success.
        Fail(kTooLargeText);
        return false;
    }
    if (ok) out = std::move(result);
    return ok;
}

bool CWebPageProcessor::RunTidyHere(const std::string& page, std::string* out, int32_t flags, CTidyDocument& document,
                                    size_t budgetBytes) {
    // Pages over UINT_MAX / 4 bytes are refused, since the length reaches libtidy as a uint; an
    // abandoned document, which gives null, is refused too.
    if (page.empty() || !document || page.size() > UINT_MAX / 4) return false;
    m_nFlags = flags;
    m_strShortText.clear();
    m_bMetaWritten = false;

    TidyDoc doc = document.Get();
    if (!SetTidyOptions(doc)) return false;
    // The budget defaults to the page's own size; TidyAndEmit passes the marked page's size when
    // it tidies the page with its marks set aside. The limit is kTidyMemoryMinimum plus
    // kTidyMemoryFactor bytes per byte of budget.
    if (budgetBytes == 0) budgetBytes = page.size();
    document.SetLimits(kTidyMemoryMinimum + kTidyMemoryFactor * budgetBytes, m_pStopFlag, m_nTidyCpuDeadline);

    // The whole page is parsed, also past a zero byte.
    TidyBuffer input;
    tidyBufInit(&input);
    // The page's bytes are lent to libtidy without a copy, and the buffer is detached right after
    // parsing so it never frees or keeps the string's storage.
    tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(page.data())), static_cast<uint>(page.size()));
    const int parsed = tidyParseBuffer(doc, &input);
    tidyBufDetach(&input);
    // A negative result is a severe error. TidyForceOutput is set after repair so the save below
    // writes the page even when libtidy found errors in it.
    if (parsed < 0 || tidyCleanAndRepair(doc) < 0 || tidyRunDiagnostics(doc) < 0 ||
        !tidyOptSetBool(doc, TidyForceOutput, yes))
        return false;
    // Without out, the parsed document stays with the caller for its own walk, and success means
    // the root has at least one child.
    if (!out) return tidyGetChild(tidyGetRoot(doc)) != nullptr;

    // OwnedTidyBuffer frees libtidy's output also when the save is abandoned by an exception.
    OwnedTidyBuffer output;
    const int saved = tidySaveBuffer(doc, &output.buffer);
    if (saved >= 0 && output.buffer.bp)
        out->assign(reinterpret_cast<const char*>(output.buffer.bp), output.buffer.size);
    else
        out->clear();
    return saved >= 0;
}

// ---- Process ----

bool CWebPageProcessor::Process(std::string& page, std::string& out, int32_t flags, CElementTextMap* elementMap,
                                CString* headText) {
    if (page.empty()) {
        Fail(kEmptyPageText);
        return false;
    }
    if (mq::MeasureNestingDepth(page, kMaxNestingDepth) > kMaxNestingDepth) {
        Fail(kTooDeepText);
        return false;
    }
    bool ok = false;
    try {
        // As in RunTidy, the lock and the clock are taken on the worker thread.
        const auto work = [&] {
            std::lock_guard<std::recursive_mutex> tidyLock(mq::TidyTagTableLock());
            StartTidyClock();
            ok = ProcessHere(page, out, flags, elementMap, headText);
        };
        if (!mq::RunWithStack(kWorkerStackBytes, work)) {
            Fail(kNoThreadText);
            return false;
        }
    } catch (const Stopped&) {
        ok = false;
        Fail(kStoppedText);
    } catch (const TidyAbandoned& abandoned) {
        ok = false;
        FailAbandoned(abandoned.reason);
    } catch (const std::exception&) {  // out of memory, above all
        ok = false;
        Fail(kTooLargeText);
    }
    // After any failure, thrown or returned, every per-page collection and mode flag is reset, so
    // nothing from a half-done page is left for the next call.
    if (!ok) {
        m_ElementTexts.clear();
        m_TextPieces.clear();
        m_PendingRecords.clear();
        m_TextEvents.clear();
        m_TidyAgainIds.clear();
        m_bBodyTextMode = m_bInProcess = m_bDeferRecords = m_bTextEvents = false;
        m_nHeadDepth = m_nPreformattedDepth = 0;
    }
    return ok;
}

bool CWebPageProcessor::ProcessHere(std::string& page, std::string& out, int32_t flags, CElementTextMap* elementMap,
                                    CString* headText) {
    m_ElementTexts.clear();
    m_TextPieces.clear();
    m_PendingRecords.clear();
    m_TextEvents.clear();
    m_TidyAgainIds.clear();
    m_bBodyTextMode = false;
    m_nHeadDepth = m_nPreformattedDepth = 0;
    m_nTidyAgainTexts = m_nLooseRisks = 0;
    m_FirstEmittedChild = nullptr;
    m_nMarkupUsed = 0;
    m_nMarkupBudget = kMarkupBudgetMaximum;
    // Element records are only built when someone takes them.
    m_bInProcess = true;
    // Records are deferred only when a map is asked for, and text events also need one-walk
    // collection and element marking.
    m_bDeferRecords = elementMap != nullptr;
    m_bTextEvents = m_bDeferRecords && m_bCollectTextsInOneWalk && (flags & WPF_MARK_ELEMENTS);

    std::string result;
    // The doctype is copied from the page, with no change, to the front of the result: for
    // "<!DOCTYPE html>" those 15 characters. The search ignores case, and a doctype with no '>'
    // after it is not copied.
    const size_t doctype = FindNoCase(page, "<!DOCTYPE", 0);
    if (doctype != std::string::npos) {
        const size_t close = page.find('>', doctype);
        if (close != std::string::npos) result.assign(page, doctype, close - doctype + 1);
    }
    // Stray "</br>" are removed before tidying, and again from the result below, where "<br>" is
    // also written "<br />".
    ReplaceAll(page, "</br>", "");
    if (flags & WPF_WRAP_TEXTS) mq::WrapBodyTexts(page);

    // The head text is worked on in a copy and written back only on success, so a failed run
    // leaves *headText as it was.
    CString head = headText ? *headText : CString();
    if (!TidyAndEmit(page, result, flags, headText ? &head : nullptr)) {
        Fail(kTidyFailedText);
        m_bInProcess = m_bDeferRecords = m_bTextEvents = false;
        return false;
    }
    // The document is released, and the page made no larger than it is, before the element
    // texts take their memory.
    if (elementMap) result.shrink_to_fit();
    // Records are built only when a map was asked for; a failure to build them is reported as a
    // page too large.
    const bool ok = !elementMap || MaterializeRecords(result);
    m_bInProcess = m_bDeferRecords = m_bTextEvents = false;
    if (!ok) {
        Fail(kTooLargeText);
        return false;
    }
    ReplaceAll(result, "</br>", "");
    ReplaceAll(result, "<br>", "<br />");

    if (elementMap) {
        CollectTextsByTidying(&m_TidyAgainIds);
        m_TidyAgainIds.clear();
        BuildShortText();
        *elementMap = std::move(m_ElementTexts);
        // The moved-from map is cleared so that it is surely empty.
        m_ElementTexts.clear();
    }
    out = std::move(result);
    if (headText) *headText = std::move(head);
    return true;
}

namespace {

// Room for the page as emitted, which is about as long as the page read plus the marks of its
// elements, so that the text is not copied again each time it outgrows its room.
void ReserveForPage(std::string& out, size_t pageBytes) { out.reserve(out.size() + pageBytes + pageBytes / 2); }

}  // namespace

// Fast path when marks may be set aside: the page without its marks is tidied and the marks are
// matched to its tree. If setting aside, tidying or matching fails, the marked page is tidied
// whole instead.
bool CWebPageProcessor::TidyAndEmit(const std::string& page, std::string& result, int32_t flags, CString* head) {
    // The head's markup is libtidy's printing of the head element, marks and all.
    if (m_bSetMarksAside && !(flags & WPF_MARK_ELEMENTS) && !head) {
        mq::CPageMarks marks;
        std::string clean;
        if (marks.SetAside(page, clean)) {
            // libtidy's memory budget stays the one of the marked page. A page that libtidy gives
            // up on without its marks (out of time or memory) it gives up on with them too.
            CTidyDocument document;
            // The clean page's document lives in this block, so it stays alive while its tree is
            // emitted below.
            if (RunTidyHere(clean, nullptr, flags, document, page.size()) && marks.Match(tidyGetRoot(document.Get()))) {
                // Clears m_pPageMarks on every way out of the block, exceptions included, so the
                // pointer never outlives marks.
                struct MarksInUse {
                    const mq::CPageMarks*& slot;
                    ~MarksInUse() { slot = nullptr; }
                };
                m_pPageMarks = &marks;
                const MarksInUse inUse{m_pPageMarks};
                ReserveForPage(result, page.size());
                WriteHeadMeta(result, tidyGetHtml(document.Get()), document.Get(), "1", head, nullptr);
                return true;
            }
        }
        // The marked page is read after all, with the whole of libtidy's time.
        StartTidyClock();
    }
    // A fresh document: any from the fast path was released at the end of its block.
    CTidyDocument document;
    if (!RunTidyHere(page, nullptr, flags, document)) return false;
    ReserveForPage(result, page.size());
    WriteHeadMeta(result, tidyGetHtml(document.Get()), document.Get(), "1", head, nullptr);
    return true;
}

// ---- Addresses and images ----

// The page address parsed once, and the addresses resolved against it so far: pages refer to
// the same addresses again and again, and each resolution parses two addresses.
struct CWebPageProcessor::ResolvedUrls {
    // Past this many entries nothing more is remembered, and later addresses are resolved each
    // time.
    static constexpr size_t kMaxRemembered = 4096;

    CString pageUrl;  // what `page` was parsed from
    CURLU* page = nullptr;
    bool pageParsed = false;
    std::unordered_map<std::u16string, CString> absolute;

    ResolvedUrls() = default;
    ResolvedUrls(const ResolvedUrls&) = delete;
    ResolvedUrls& operator=(const ResolvedUrls&) = delete;
    ~ResolvedUrls() { Forget(); }

    void Forget() {
        if (page) curl_url_cleanup(page);
        page = nullptr;
        pageParsed = false;
        absolute.clear();
    }
    // The parsed page address, or null when it does not parse.
    CURLU* Page(const CString& url) {
        // Remembered results hold only for the page they were resolved against, so a new page
        // address drops them all.
        if (url != pageUrl) {
            Forget();
            pageUrl = url;
        }
        // A failed parse is remembered too, so the same address is not parsed again.
        if (!pageParsed) {
            pageParsed = true;
            page = curl_url();
            if (page && curl_url_set(page, CURLUPART_URL, Utf8(url).c_str(), CurlUrl::kSetFlags) != CURLUE_OK) {
                curl_url_cleanup(page);
                page = nullptr;
            }
        }
        return page;
    }
};

// Const for callers, it fills the cache through m_pResolvedUrls. The key is the reference as given
// and the value what it became, also when it was kept as it was (a fragment, an address with a
// scheme, a failed resolution), so none is examined twice.
void CWebPageProcessor::MakeAbsoluteUrl(CString& url) const {
    if (url.IsEmpty() || m_strPageUrl.IsEmpty()) return;
    if (!m_pResolvedUrls) m_pResolvedUrls = std::make_unique<ResolvedUrls>();
    ResolvedUrls& resolvedUrls = *m_pResolvedUrls;
    CURLU* page = resolvedUrls.Page(m_strPageUrl);
    std::u16string key(url.view());
    if (const auto known = resolvedUrls.absolute.find(key); known != resolvedUrls.absolute.end()) {
        url = known->second;
        return;
    }
    const std::string reference(TrimBlanks(Utf8(url)));
    // Fragment-only references and those with a scheme are left as they are, as is everything when
    // the page address does not parse.
    if (!reference.empty() && reference[0] != '#' && !HasScheme(reference) && page) {
        CurlUrl resolved;
        curl_url_cleanup(resolved.handle);
        resolved.handle = curl_url_dup(page);
        std::string absolute;
        if (resolved.Set(reference) && resolved.Get(CURLUPART_URL, absolute)) url = Wide(absolute);
    }
    if (resolvedUrls.absolute.size() < ResolvedUrls::kMaxRemembered) resolvedUrls.absolute.emplace(std::move(key), url);
}

bool CWebPageProcessor::AddResource(const CString& url, CResourceMap* map, bool flatten, const CString* relativeName) {
    // Only http and https addresses with an image extension are added; the entry maps a file name
    // to its path in the images folder and the absolute address, and a name already in map is
    // refused with map unchanged.
    if (!map || m_strImagesFolder.IsEmpty()) return false;
    CString absolute = url;
    MakeAbsoluteUrl(absolute);
    CurlUrl parsed;
    std::string scheme, path;
    if (!parsed.Set(Utf8(absolute)) || !parsed.Get(CURLUPART_SCHEME, scheme) ||
        !(EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")))
        return false;
    parsed.Get(CURLUPART_PATH, path);
    CString name = relativeName ? *relativeName : Wide(path);
    if (name.IsEmpty() || !IsImageUrl(name)) return false;
    if (name[0] == u'/') name.Delete(0);
    if (flatten) name.Replace(u'/', u'-');
    // One clean name component; "%" too, so that the page's reference to the copy finds it.
    name.Replace(u'%', u'-');
    name = MakeValidFileName(name, CString(u"-"), kMaxFileNameBytes);
    if (name.IsEmpty()) return false;
    if (map->count(name)) return false;
    map->emplace(name, CStringPair(m_strImagesFolder + name, absolute));
    return true;
}

void CWebPageProcessor::LocalizeImageUrl(CString& url, bool absolute) {
    if (url.IsEmpty()) return;
    // A throwaway map holds the one entry, so its first entry is the one just added; when nothing
    // is added, url stays as it was.
    CResourceMap added;
    if (!AddResource(url, &added, true)) return;
    const CStringPair& entry = added.begin()->second;
    url = absolute ? entry.m_strSecond : entry.m_strFirst;
}

bool CWebPageProcessor::IsImageUrl(const CString& url) {
    // The extension is what follows the last dot, compared without case: "a.PNG" is an image,
    // while "a.jpeg" and a name with no dot are not.
    const int dot = url.ReverseFind(u'.');
    if (dot < 0) return false;
    const CString extension = url.Mid(dot + 1);
    return extension.CompareNoCase(u"jpg") == 0 || extension.CompareNoCase(u"gif") == 0 ||
           extension.CompareNoCase(u"png") == 0 || extension.CompareNoCase(u"bmp") == 0;
}

bool CWebPageProcessor::IsUrlAttribute(TidyNode node, TidyAttr attribute) {
    if (!node || !attribute) return false;
    const TidyTagId tag = tidyNodeGetId(node);
    // Only href on a and link, and src on img, input and script, count as addresses.
    switch (tidyAttrGetId(attribute)) {
        case TidyAttr_HREF: return tag == TidyTag_A || tag == TidyTag_LINK;
        case TidyAttr_SRC: return tag == TidyTag_IMG || tag == TidyTag_INPUT || tag == TidyTag_SCRIPT;
        default: return false;
    }
}

bool CWebPageProcessor::IsObjectNode(TidyNode node) { return NodeIs(node, TidyTag_OBJECT); }

bool CWebPageProcessor::IsClickable(TidyNode node, const CString& attributeName) {
    // The attribute name is compared without case, so "onclick" matches too.
    return (NodeIs(node, TidyTag_A) || NodeIs(node, TidyTag_IMG)) &&
           (attributeName.CompareNoCase(u"onClick") == 0 || attributeName.CompareNoCase(u"ondblClick") == 0);
}

CString CWebPageProcessor::MakeFileName(const CString& url) {
    CurlUrl parsed;
    std::string host, path;
    if (!parsed.Set(Utf8(url)) || !parsed.Get(CURLUPART_HOST, host)) return CString();
    parsed.Get(CURLUPART_PATH, path);
    std::string name = host;
    if (!path.empty() && path != "/") name += "-" + path;
    for (char& c : name)
        if (c == ':' || c == '/' || c == '.' || c == '\\') c = '-';
    static constexpr std::string_view kExtension = ".html";
    // Room for ".html" is taken off the name's byte limit, so the whole name stays within
    // kMaxFileNameBytes.
    return MakeValidFileName(Wide(name), CString(u"-"), kMaxFileNameBytes - kExtension.size()) + CString(u".html");
}
