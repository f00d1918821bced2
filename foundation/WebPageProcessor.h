// CWebPageProcessor: turns a web address into a cleaned, rewritten page. It downloads the page
// through CCurl, converts it to UTF-8, repairs it into XHTML with libtidy and re-emits the
// document tree with the program's own rules: addresses made absolute, images recorded for
// download or pointed at local copies, scripts and objects dropped, every element numbered with
// an "mql" attribute, and the text of every element collected with the short text.
//
// Untrusted pages are handled safely: a page nested deeper than kMaxNestingDepth is refused
// before libtidy sees it, libtidy and the emission run on a thread with a large
// stack, libtidy's memory and CPU time and the recorded element markup have budgets, and a page
// that cannot be processed whole makes Process fail (nothing truncated is ever returned). With
// scripts removed, nothing in the page runs when the stored copy is opened in a browser; the
// page is written in UTF-8 and its meta elements say so.
//
// The work is done in parts, each in a file of its own: the tag scanner (PageTagScanner), the
// libtidy document with its budgets (TidyDocument), the emitter (PageEmitter.cpp) and the
// element records (ElementRecords); this class ties them together.
//
// One processor is used by one thread; create one per page.
#pragma once

#include "CommonFunctions.h"
#include "Curl.h"
#include "ElementRecords.h"
#include "ElementText.h"
#include "PageMarks.h"
#include "PageTagScanner.h"
#include "TidyDocument.h"

#include <tidy/tidy.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Process flags (a bit set).
enum WebProcessFlags : int32_t {
    WPF_ABSOLUTE_URLS = 0x1,      // URL attribute values are made absolute against the page address
    WPF_COLLECT_LINKS = 0x2,      // URL attribute values are appended to m_Links
    WPF_LOCALIZE_IMAGES = 0x4,    // image URLs are rewritten by the images mode (unless mode 3)
    WPF_RECORD_IMAGES = 0x8,      // image URLs are recorded in m_Resources
    WPF_DROP_OBJECTS = 0x10,      // object elements are dropped with their content
    WPF_RESERVED_20 = 0x20,       // no effect
    WPF_GENERATOR_META = 0x40,    // the about/ver meta tags follow the first meta element
    WPF_MARK_ELEMENTS = 0x80,     // every element but br gets an "mql" attribute
    WPF_DROP_SCRIPTS = 0x100,     // script, embed and object elements, event handlers and script addresses are dropped
    WPF_COLLECT_TEXTS = 0x200,    // in body-text mode: text pieces are collected
    WPF_RECORD_ELEMENTS = 0x400,  // every element's markup is recorded; Process builds the element texts
    WPF_KEEP_MARKS = 0x800,       // an element's own "mql" attribute gives its id
    WPF_WRAP_TEXTS = 0x1000,      // texts after the body start tag are wrapped in <mql_text>
};

// Images modes (SetImagesFolder).
enum WebImagesMode : int32_t {
    WIM_LOCAL = 0,     // image URLs point at the local copies; base elements dropped
    WIM_ABSOLUTE = 1,  // image URLs are made absolute
    WIM_REMOVE = 2,    // img elements are dropped
    WIM_KEEP = 3,      // image URLs are left as they are (default)
};

// What one download delivered (the download seam's answer).
struct CDownloadReply {
    bool m_bReceived = false;  // the download returned a body
    std::string m_body;
    CString m_strCharset;  // declared character set, lower case; empty when none
    bool m_bIsUtf8 = false;
    int32_t m_nResultCode = 0;     // libcurl result code
    CString m_strErrorText;        // why it failed (CCurl::GetFailureReason); libcurl's message on success
    std::string m_strContentType;  // the media type the server gave the body (CCurl::ContentType); empty: none
};

struct CDownloadRequest {
    CString m_strUrl;
    bool m_bUseProxy = false;
    CString m_strProxyLogin;
    CString m_strProxyPassword;
    const std::atomic<bool>* m_pStopFlag = nullptr;
    long m_nTimeLimitSeconds = CCurl::kPageTimeLimitSeconds;  // see CCurl::SetTimeLimit
    CCurlConnections* m_pConnections = nullptr;               // see CCurl::SetConnections
};

// Resources: relative file name -> (local file path, absolute URL).
using CResourceMap = std::map<CString, CStringPair>;

class CWebPageProcessor : public CCommonFunctions {
public:
    // Pages that libtidy would nest deeper than this (mq::MeasureNestingDepth) are refused.
    static constexpr int kMaxNestingDepth = 1024;
    // Stack of the thread that runs libtidy and the emission.
    static constexpr size_t kWorkerStackBytes = 64u * 1024u * 1024u;
    // Budget of the recorded element markup (UTF-8 bytes): kMarkupBudgetFactor times the
    // rewritten page, at least kMarkupBudgetMinimum, at most kMarkupBudgetMaximum. Past it,
    // Process fails before the element texts are built. (Every element's markup is recorded,
    // so the total is the page times the elements' average depth; documentation pages laid
    // out with nested tables reach about 21 times their rewritten form.)
    static constexpr size_t kMarkupBudgetFactor = 32;
    static constexpr size_t kMarkupBudgetMinimum = 16u * 1024u * 1024u;
    static constexpr size_t kMarkupBudgetMaximum = 256u * 1024u * 1024u;
    // Memory libtidy may take for a page: kTidyMemoryMinimum plus kTidyMemoryFactor times the
    // page. Real pages take up to about 12 times the page, the densest markup (a page of bare
    // "<tr>" tags) about 54 times.
    static constexpr size_t kTidyMemoryMinimum = 64u * 1024u * 1024u;
    static constexpr size_t kTidyMemoryFactor = 64;
    // CPU time libtidy may take for one page, all its passes together.
    static constexpr std::chrono::milliseconds kTidyTimeBudget{30000};
    // Longest file name made by MakeFileName and for images (UTF-8 bytes).
    static constexpr size_t kMaxFileNameBytes = 255;

    using DownloadFunction = std::function<CDownloadReply(const CDownloadRequest&)>;

    CWebPageProcessor();
    ~CWebPageProcessor();
    CWebPageProcessor(const CWebPageProcessor&) = delete;
    CWebPageProcessor& operator=(const CWebPageProcessor&) = delete;

    void SetProxy(bool useProxy, const CString& login, const CString& password);
    void SetGeneratorInfo(const CString& name, const CString& version);
    // The folder gets a trailing "/" when it has none (an empty folder stays empty).
    void SetImagesFolder(int32_t imagesMode, const CString& folder);
    // The page address that relative addresses are resolved against; the base URL member
    // becomes its scheme, host, port and folder ("http://h:8080/dir/").
    void SetBaseUrl(const CString& pageUrl);
    // The run's stop flag (may be null): aborts downloads and makes Process give up.
    void SetStopFlag(const std::atomic<bool>* stopFlag) { m_pStopFlag = stopFlag; }
    // Total time each later download may take (CCurl::SetTimeLimit); a page's limit by default.
    void SetTransferTimeLimit(long seconds) { m_nTransferTimeLimitSeconds = seconds; }
    // Keeps the connections of the later downloads open for the downloads after them, until
    // the processor is destroyed (see CCurlConnections): the images of a run then share
    // connections. A later SetProxy starts a new cache for the new settings.
    void ReuseConnections();
    // Replaces the download (CCurl by default); for tests.
    void SetDownloadFunction(DownloadFunction download);
    // The CPU time libtidy may take for one page (kTidyTimeBudget by default; zero: no limit).
    void SetTidyTimeBudget(std::chrono::milliseconds budget) { m_TidyTimeBudget = budget; }

    // Downloads a page; `page` receives it in UTF-8. The last error code and text are set
    // after every attempt.
    bool DownloadPage(const CString& url, std::string& page);
    // Downloads a file unchanged; `bytes` (optional) receives the bytes up to the first zero byte.
    bool DownloadToFile(const CString& url, const CString& path, std::string* bytes = nullptr);
    // Downloads a file unchanged into `bytes`, so that the caller writes it where and how it
    // chooses. False when nothing was received; the last error code and text tell why.
    bool DownloadBytes(const CString& url, std::string& bytes);

    // Tidies a page into XHTML. `document` (optional) keeps the tree for the emission; without
    // it a document of its own is used.
    bool RunTidy(const std::string& page, std::string& out, int32_t flags, CTidyDocument* document = nullptr);
    // Cleans and rewrites a page (UTF-8; changed in place by the text wrapping). `out` receives
    // the rewritten page; with `elementMap` the element texts are built and moved into it and
    // the short text is set; `headText` receives the markup of the head element. On false
    // (the last error text tells why) `out`, `elementMap` and `headText` are untouched.
    bool Process(std::string& page, std::string& out, int32_t flags, CElementTextMap* elementMap = nullptr,
                 CString* headText = nullptr);

    // Resolves a reference against the page address (RFC 3986). Empty references, a reference
    // with a scheme of its own, a fragment-only reference, or any failure leave it as it is.
    void MakeAbsoluteUrl(CString& url) const;
    // Records an http/https image in `map` under a clean one-component file name. True when a
    // new entry was added.
    bool AddResource(const CString& url, CResourceMap* map, bool flatten, const CString* relativeName = nullptr);
    // Replaces an image URL by its absolute URL (absolute set) or its local file path.
    void LocalizeImageUrl(CString& url, bool absolute);
    static bool IsImageUrl(const CString& url);
    static bool IsUrlAttribute(TidyNode node, TidyAttr attribute);
    static bool IsObjectNode(TidyNode node);
    static bool IsClickable(TidyNode node, const CString& attributeName);
    // A file name for a page: host and path with ":", "/", "." and "\" turned into "-", plus
    // ".html"; one clean name component of at most kMaxFileNameBytes bytes. Empty when the URL
    // cannot be split.
    static CString MakeFileName(const CString& url);

    // Emits `node` and its following siblings with the ids "<prefix>-1", "<prefix>-2" ...
    bool WriteHeadMeta(std::string& out, TidyNode node, TidyDoc document, const std::string& prefix, CString* headText,
                       TidyNode parent);
    // Emits one node under `id`; false when nothing was emitted.
    bool EmitNode(std::string& out, TidyNode node, TidyDoc document, const std::string& id, CString* headText,
                  TidyNode parent);
    // The UTF-8 text that libtidy prints for a node; empty when either is missing.
    static std::string GetNodeText(TidyNode node, TidyDoc document);
    static bool GetTagInfo(CString text, CElementText& record);
    // Replaces every entity of the entity table by its character, row by row in table order.
    std::string ReplaceEntities(std::string text) const;

    // Results, read by the callers.
    std::vector<CString> m_Links;
    CResourceMap m_Resources;
    int32_t m_nLastErrorCode = 0;
    CString m_strLastErrorText;
    std::string m_strLastContentType;  // of the last download's body; empty when the server named none
    std::string m_strShortText;        // UTF-8

    // Settings the callers may change before Process.
    int32_t m_nMinTextLength = 100;
    int32_t m_nShortTextMax = 1024;
    // The texts of a recorded element are those that tidying its markup again and emitting the
    // result in body-text mode collects. When the page pass marks every element (flag 0x80),
    // they are taken while the page is emitted for every element whose second pass is known to
    // give the same texts; only the others (preformatted text, a bare "&" before a letter, an
    // element whose parsing depends on its parent) are tidied again. False: every element is
    // tidied again.
    bool m_bCollectTextsInOneWalk = true;
    // A page whose elements are not marked anew (no flag 0x80) and whose head's markup is not
    // asked for is read by libtidy without the "mql" marks an earlier pass gave it, and each
    // element's mark is written back where it stood (PageMarks); the result is the same as
    // reading the marked page, which is done whenever the marks cannot all be set aside and found
    // again. False: the marked page is always read.
    bool m_bSetMarksAside = true;

    // Working state.
    std::vector<CStringPair> m_EntityTable;  // (entity, character)
    CElementTextMap m_ElementTexts;
    bool m_bUseProxy = false;
    CString m_strProxyLogin;
    CString m_strProxyPassword;
    int32_t m_nFlags = 0;
    bool m_bPageIsUtf8 = false;
    CString m_strGeneratorName;
    CString m_strGeneratorVersion;
    int32_t m_nImagesMode = WIM_KEEP;
    CString m_strImagesFolder;
    bool m_bMetaWritten = false;
    CString m_strBaseUrl;  // scheme, host, port and folder, ending with "/"
    CString m_strPageUrl;  // the full page address relative addresses resolve against
    bool m_bBodyTextMode = false;
    std::vector<CStringPair> m_TextPieces;  // (text, element id)

private:
    struct Stopped {};
    // An element recorded while the page is emitted: its markup is out[start, end); the text
    // events [firstText, endText) are the texts inside it.
    struct PendingRecord {
        std::string id;
        size_t start = 0;
        size_t end = 0;
        size_t firstText = 0;
        size_t endText = 0;
        bool tidyAgain = false;  // its texts must come from a second pass
        bool loose = false;      // it stands inside preformatted text, which it loses when read alone
    };
    // A text met while the page is emitted, as the body-text pass would collect it.
    struct TextEvent {
        CString text;
        CString elementId;
        bool collected = false;  // false: a body-text pass would not take it
        bool tidyAgain = false;  // a second pass might read it differently
        // Inside preformatted text: how the text reads where the preformatting is lost (white
        // space collapsed), and whether it is the line break written after a start tag.
        bool lineBreak = false;
        bool looseCollected = false;
        CString looseText;
    };

    struct ResolvedUrls;

    CDownloadReply Download(const CString& url);
    // libtidy's memory budget is reckoned on `budgetBytes`, the page's size when 0.
    bool RunTidyHere(const std::string& page, std::string* out, int32_t flags, CTidyDocument& document,
                     size_t budgetBytes = 0);
    // Reads the page with libtidy and emits it into `result`; false when libtidy fails.
    bool TidyAndEmit(const std::string& page, std::string& result, int32_t flags, CString* head);
    bool ProcessHere(std::string& page, std::string& out, int32_t flags, CElementTextMap* elementMap,
                     CString* headText);
    bool MaterializeRecords(const std::string& out);
    void CollectTextsByTidying(const std::vector<CString>* ids);
    void BuildShortText();
    std::string MakeShortText(const std::u16string& collected) const;
    void RecordElement(const std::string& id, std::string_view markup);
    void Fail(const CString& text);
    void FailAbandoned(int reason);
    // Starts the time libtidy may take for the page, on the thread that runs it.
    void StartTidyClock();
    bool IsDropped(TidyNode node) const;
    bool StopRequested() const { return m_pStopFlag && m_pStopFlag->load(std::memory_order_relaxed); }

    DownloadFunction m_download;
    mutable std::unique_ptr<ResolvedUrls> m_pResolvedUrls;  // made by the first MakeAbsoluteUrl
    const std::atomic<bool>* m_pStopFlag = nullptr;
    long m_nTransferTimeLimitSeconds = CCurl::kPageTimeLimitSeconds;
    std::unique_ptr<CCurlConnections> m_pConnections;  // null: every download connects afresh
    std::chrono::milliseconds m_TidyTimeBudget = kTidyTimeBudget;
    int64_t m_nTidyCpuDeadline = 0;  // thread CPU time, nanoseconds; 0: none
    size_t m_nMarkupBudget = 0;
    size_t m_nMarkupUsed = 0;
    bool m_bInProcess = false;               // inside Process: records are made only for an element map
    bool m_bDeferRecords = false;            // inside Process: records are kept as offsets first
    bool m_bTextEvents = false;              // inside Process: texts are collected in the same walk
    int m_nHeadDepth = 0;                    // > 0 while the head element is emitted
    int m_nPreformattedDepth = 0;            // > 0 inside preformatted elements
    TidyNode m_FirstEmittedChild = nullptr;  // of the element whose children are being emitted
    size_t m_nTidyAgainTexts = 0;            // texts emitted so far that a second pass might read differently
    size_t m_nLooseRisks = 0;                // preformatted texts or elements whose loose reading is uncertain
    std::vector<PendingRecord> m_PendingRecords;
    std::vector<TextEvent> m_TextEvents;
    std::vector<CString> m_TidyAgainIds;           // elements whose texts come from a second pass
    const mq::CPageMarks* m_pPageMarks = nullptr;  // while a page read without its marks is emitted
};

namespace mq {
// Runs `work` on a thread with a stack of `stackBytes` and waits for it; an exception of `work`
// goes to the caller. The thread is kept for later calls (a few idle ones at most), so that its
// stack is not mapped and zeroed for every call. False when no thread can be started.
bool RunWithStack(size_t stackBytes, const std::function<void()>& work);
}  // namespace mq
