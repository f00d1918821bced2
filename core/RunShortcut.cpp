#include "RunShortcut.h"

#include "ArchiveLayout.h"
#include "CommonFunctions.h"
#include "FileSystem.h"
#include "PreviousResult.h"
#include "ResultStore.h"
#include "TaskEnums.h"
#include "TaskRunResult.h"
#include "TaskRunResultInfo.h"
#include "TaskTypes.h"
#include "Version.h"

#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {

// The first line of a record; another first line is another form of record.
constexpr std::string_view kRecordHeader = "My Quorrel run record 1\n";
constexpr const char* kRecordExtension = ".run";
// A record larger than this is not read (a page is capped well below it).
constexpr uint64_t kMaxRecordBytes = 512ull * 1024 * 1024;
// The analysis reads no tags file larger than this (and then finds every text new).
constexpr uint64_t kMaxReadTagsFileBytes = 512ull * 1024 * 1024;

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Fields are written as "<length>:<bytes>\n", so that any bytes stand in them.
void AppendField(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out.append(bytes);
    out += '\n';
}

void AppendField(std::string& out, const CString& text) { AppendField(out, text.ToUtf8()); }

void AppendField(std::string& out, long long number) { AppendField(out, std::to_string(number)); }

// Reads the fields back; any deviation from the form fails the reader for good.
class CFieldReader {
public:
    explicit CFieldReader(std::string_view bytes) : m_Rest(bytes) {}

    bool Next(std::string_view& field) {
        const size_t colon = m_Rest.find(':');
        if (!m_bGood || colon == std::string_view::npos || colon == 0 || colon > 19) return Fail();
        uint64_t length = 0;
        const auto [end, error] = std::from_chars(m_Rest.data(), m_Rest.data() + colon, length);
        if (error != std::errc() || end != m_Rest.data() + colon || length >= m_Rest.size() - colon) return Fail();
        field = m_Rest.substr(colon + 1, length);
        if (m_Rest[colon + 1 + length] != '\n') return Fail();
        m_Rest.remove_prefix(colon + 2 + length);
        return true;
    }
    bool NextNumber(long long& number) {
        std::string_view field;
        if (!Next(field)) return false;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
        return (error == std::errc() && end == field.data() + field.size()) || Fail();
    }
    bool AtEnd() const { return m_bGood && m_Rest.empty(); }

private:
    bool Fail() {
        m_bGood = false;
        return false;
    }
    std::string_view m_Rest;
    bool m_bGood = true;
};

// The stored result one result of the page is compared with.
struct CPreviousEntry {
    std::string m_strGtid;
    std::string m_strFileName;
    std::string m_strIdentity;
};

struct CRecord {
    std::string m_strInputs;  // with the web plug-in's processing
    std::string m_strPage;
    std::vector<CPreviousEntry> m_Previous;
    long long m_nValidResults = 0;

    std::string Encode() const {
        std::string out(kRecordHeader);
        AppendField(out, m_strInputs);
        AppendField(out, m_strPage);
        AppendField(out, static_cast<long long>(m_Previous.size()));
        for (const CPreviousEntry& entry : m_Previous) {
            AppendField(out, entry.m_strGtid);
            AppendField(out, entry.m_strFileName);
            AppendField(out, entry.m_strIdentity);
        }
        AppendField(out, m_nValidResults);
        AppendField(out, Hex(Fnv1a(out)));
        return out;
    }

    bool Decode(std::string_view bytes) {
        if (!bytes.starts_with(kRecordHeader)) return false;
        // The check sum covers everything before its own field.
        const size_t sumField = bytes.rfind("16:");
        if (sumField == std::string_view::npos || sumField + 3 + 16 + 1 != bytes.size()) return false;
        if (bytes.substr(sumField + 3, 16) != Hex(Fnv1a(bytes.substr(0, sumField)))) return false;
        CFieldReader reader(bytes.substr(kRecordHeader.size(), sumField - kRecordHeader.size()));
        std::string_view inputs, page;
        long long count = 0;
        if (!reader.Next(inputs) || !reader.Next(page) || !reader.NextNumber(count) || count < 0 || count > 100000)
            return false;
        m_strInputs = inputs;
        m_strPage = page;
        m_Previous.resize(static_cast<size_t>(count));
        for (CPreviousEntry& entry : m_Previous) {
            std::string_view gtid, name, identity;
            if (!reader.Next(gtid) || !reader.Next(name) || !reader.Next(identity)) return false;
            entry = {std::string(gtid), std::string(name), std::string(identity)};
        }
        return reader.NextNumber(m_nValidResults) && m_nValidResults >= 0 && reader.AtEnd();
    }
};

// What tells one file from another at a path: device, inode, size and time of last
// modification; "missing" when there is no regular file. (Not the inode's change time, which
// a new hard link to the file, as a profiler's or a backup's, moves.)
std::string FileIdentity(const std::string& path, uint64_t* size = nullptr) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "missing";
    if (size) *size = static_cast<uint64_t>(info.st_size);
    return std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + ' ' + std::to_string(info.st_size) + ' ' +
           std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
}

// The tags file of the stored result `fileName` whose page is `resultPath`, named as the archive
// writer names it and as the analysis reads it.
std::string TagsFileOf(const CString& resultPath, const CString& fileName) {
    const CString folder = CCommonFunctions::GetFolderPath(resultPath);
    if (folder.IsEmpty() || fileName.IsEmpty()) return std::string();
    return MakeResultSideFilePath(folder + fileName, kTagsFileExtension).ToUtf8();
}

// The identity of what the analysis compares the result `fileName` of the vigilet `gtid` with:
// the record it finds in the store (its file name) and that record's tags file. "none" when it
// finds none; `fullPath` receives the record's path.
std::string PreviousIdentity(const CResultArchivePreviewVariants* store, const CString& gtid, const CString& fileName,
                             CString* fullPath = nullptr) {
    CString path, name;
    {
        if (!store) return "none";
        std::lock_guard<std::recursive_mutex> lock(store->GetLock());
        const CTaskRunResultData* previous = FindPreviousResult(store, gtid, fileName);
        if (!previous) return "none";
        path = previous->m_strFullPath;
        name = previous->m_strFileName;
    }
    if (fullPath) *fullPath = path;
    const std::string tags = TagsFileOf(path, name);
    uint64_t size = 0;
    const std::string identity = tags.empty() ? std::string("missing") : FileIdentity(tags, &size);
    // The analysis reads no larger file: that is an outcome of its own, never recorded.
    if (size > kMaxReadTagsFileBytes) return "unreadable";
    return "found " + name.ToUtf8() + '\n' + identity;
}

void AppendItems(std::string& out, const CTaskDataMap& items);

void AppendItem(std::string& out, int key, const CTaskData& item) {
    AppendField(out, static_cast<long long>(key));
    AppendField(out, static_cast<long long>(item.m_nId));
    AppendField(out, static_cast<long long>(item.m_nType));
    AppendField(out, item.m_strName);
    AppendField(out, item.m_strVersion);
    AppendField(out, static_cast<long long>(item.m_Params.size()));
    for (const auto& [position, param] : item.m_Params) {
        AppendField(out, static_cast<long long>(position));
        AppendField(out, static_cast<long long>(param.m_nId));
        AppendField(out, static_cast<long long>(param.m_nType));
        AppendField(out, param.m_strName);
        AppendField(out, param.m_strValue);
        AppendField(out, static_cast<long long>(param.m_nMinValue));
        AppendField(out, static_cast<long long>(param.m_nMaxValue));
        AppendField(out, static_cast<long long>(param.m_nMaxSize));
    }
    AppendItems(out, item.m_Children);
}

// Every item with every parameter, in the run's order, children within their group.
void AppendItems(std::string& out, const CTaskDataMap& items) {
    AppendField(out, static_cast<long long>(items.GetCount()));
    for (int i = 0; i < items.GetCount(); ++i) {
        if (const CTaskDataMap::Entry* entry = items.FindAt(i))
            AppendItem(out, entry->first, entry->second);
        else
            AppendField(out, std::string_view("-"));
    }
}

// The system libraries whose code decides what processing and comparing a page give (the HTML
// clean-up, the XML reader, the text-difference engine's library, the C and C++ libraries with
// the character set conversions): an upgrade of one is another program too.
void AppendSystemLibraries(std::string& out) {
    static constexpr std::string_view kDeciding[] = {"libtidy.so", "libtinyxml.so", "libQt5Core.so", "libc.so",
                                                     "libstdc++.so"};
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const std::string_view name = path.substr(path.rfind('/') + 1);
            for (const std::string_view deciding : kDeciding)
                if (name.starts_with(deciding)) static_cast<std::vector<std::string>*>(data)->emplace_back(path);
            return 0;
        },
        &paths);
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        AppendField(out, path);
        AppendField(out, FileIdentity(path));
    }
}

// How many objects the process has loaded and unloaded so far.
std::pair<unsigned long long, unsigned long long> LoadCounts() {
    std::pair<unsigned long long, unsigned long long> counts{0, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) {
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs))
                *static_cast<std::pair<unsigned long long, unsigned long long>*>(data) = {info->dlpi_adds,
                                                                                          info->dlpi_subs};
            return 1;  // the first object tells
        },
        &counts);
    return counts;
}

// The program file and the system libraries. The code a process loaded does not change while
// it runs, even when a file is replaced under it (the next process sees the new file), so they
// are read again only when the process has loaded or unloaded an object since.
std::string ProcessCode() {
    static std::mutex lock;
    static std::pair<unsigned long long, unsigned long long> readAt{0, 0};
    static std::string fields;
    const auto counts = LoadCounts();
    std::lock_guard<std::mutex> guard(lock);
    if (fields.empty() || counts != readAt || counts.first == 0) {
        std::string out;
        const std::string program = mq::fs::ExecutablePath();
        AppendField(out, program);
        AppendField(out, FileIdentity(program));
        AppendSystemLibraries(out);
        fields = std::move(out);
        readAt = counts;
    }
    return fields;
}

// The program file and every plug-in file: a new installation is another program.
void AppendPrograms(std::string& out, const CModuleMap& modules) {
    AppendField(out, std::string_view(mq::kVersionText));
    out += ProcessCode();
    for (const auto& [code, module] : modules) {
        AppendField(out, static_cast<long long>(code));
        AppendField(out, module.m_strLibraryPath);
        AppendField(out, FileIdentity(module.m_strLibraryPath.ToUtf8()));
        AppendField(out, module.m_pObject ? module.m_pObject->GetVersion() : CString(u"-"));
    }
}

bool IsModuleLoaded(const CModuleMap& modules, int code) {
    const auto found = modules.find(code);
    return found != modules.end() && found->second.m_pObject;
}

// Whether the context analysis item keeps nothing when it finds no change.
bool KeepsNothingForNoChange(const CTaskData& item) {
    if (item.m_nType != TASK_TYPE_CONTEXT_ANALYSIS_GROUP) return false;
    const CParamData* useLimit = item.FindParam(PARAM_ID_USE_MIN_CHANGES_LIMIT);
    const CParamData* limit = item.FindParam(PARAM_ID_MIN_CHANGES_LIMIT);
    return useLimit && limit && CCommonFunctions::IsYes(useLimit->m_strValue) &&
           CCommonFunctions::TextToInt(limit->m_strValue) >= 1;
}

}  // namespace

CRunShortcut::CTicket::~CTicket() { m_Owner.Forget(*this); }

CRunShortcut::CRunShortcut(std::string cacheFolder, CResultArchivePreviewVariants* store)
    : m_strFolder(std::move(cacheFolder)), m_pStore(store) {}

std::string CRunShortcut::RecordPath(const CString& vigiletPath) const {
    const std::string path = vigiletPath.ToUtf8();
    return mq::fs::Join(m_strFolder, Hex(Fnv1a(path)) + kRecordExtension);
}

std::unique_ptr<CRunShortcut::CTicket> CRunShortcut::Begin(const CString& vigiletPath, CTaskDataMap& items,
                                                           const CModuleMap& modules) {
    if (m_strFolder.empty() || vigiletPath.IsEmpty()) return nullptr;
    // Global parameters, then one page download, then analysis groups (and the error group,
    // which a successful run never runs); nothing else.
    std::unique_ptr<CTicket> ticket(new CTicket(*this));
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry) return nullptr;
        const CTaskData& item = entry->second;
        switch (item.m_nType) {
            case TASK_TYPE_GLOBAL_PARAMETERS:
                if (item.m_Children.GetCount() != 0) return nullptr;
                break;
            case TASK_TYPE_DOWNLOAD_WEB_PAGE:
                if (ticket->m_nDownloadId >= 0 || !ticket->m_AnalysisIds.empty() || item.m_Children.GetCount() != 0 ||
                    item.m_nId != entry->first)
                    return nullptr;
                ticket->m_nDownloadId = entry->first;
                break;
            case TASK_TYPE_CONTEXT_ANALYSIS_GROUP:
            case TASK_TYPE_KEYWORDS_ANALYSIS_GROUP:
                if (ticket->m_nDownloadId < 0) return nullptr;
                ticket->m_AnalysisIds.push_back(entry->first);
                break;
            case TASK_TYPE_ERROR_GROUP: break;
            default: return nullptr;
        }
    }
    if (ticket->m_nDownloadId < 0 || !IsModuleLoaded(modules, MODULE_CODE_WEB_PAGES) ||
        (!ticket->m_AnalysisIds.empty() && !IsModuleLoaded(modules, MODULE_CODE_ANALYSIS)))
        return nullptr;

    ticket->m_pItems = &items;
    ticket->m_strRecordPath = RecordPath(vigiletPath);
    std::string& inputs = ticket->m_strInputs;
    AppendField(inputs, vigiletPath);
    AppendPrograms(inputs, modules);
    AppendItems(inputs, items);

    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Tickets.emplace(&items, ticket.get()).second) return nullptr;
    return ticket;
}

void CRunShortcut::Forget(const CTicket& ticket) {
    std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Tickets.find(ticket.m_pItems);
    if (found != m_Tickets.end() && found->second == &ticket) m_Tickets.erase(found);
}

CRunShortcut::CTicket* CRunShortcut::Find(const CTaskDataMap* items) {
    std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Tickets.find(items);
    return found == m_Tickets.end() ? nullptr : found->second;
}

bool CRunShortcut::OfferDownloadedPage(const CTaskDataMap* items, int itemId, std::string_view processing,
                                       std::string_view page) {
    try {
        CTicket* ticket = Find(items);
        if (!ticket || itemId != ticket->m_nDownloadId || ticket->m_bOffered) return false;
        ticket->m_bOffered = true;
        ticket->m_strPage.assign(page);
        AppendField(ticket->m_strInputs, processing);

        std::string bytes;
        CRecord record;
        if (!mq::fs::ReadFile(ticket->m_strRecordPath, bytes, kMaxRecordBytes) || !record.Decode(bytes)) return false;
        if (record.m_strPage != page || record.m_strInputs != ticket->m_strInputs) return false;
        for (const CPreviousEntry& entry : record.m_Previous) {
            const std::string now =
                PreviousIdentity(m_pStore, CString::FromUtf8(entry.m_strGtid), CString::FromUtf8(entry.m_strFileName));
            if (now != entry.m_strIdentity) return false;
        }
        ticket->m_bTaken = true;
        ticket->m_nRecordedValidResults = static_cast<int>(record.m_nValidResults);
        return true;
    } catch (...) {
        // Any doubt: the page is processed in full.
        return false;
    }
}

void CRunShortcut::End(CTicket& ticket, const CRunEnding& ending) {
    if (!ticket.m_bOffered || ticket.m_bTaken || ending.m_nStatus != LAST_RUN_SUCCESS || ending.m_bAnyFailure ||
        ending.m_bIrregular)
        return;
    try {
        CTaskDataMap& items = *ticket.m_pItems;
        const CTaskData* download = items.Find(ticket.m_nDownloadId);
        if (!download || !download->m_pResults) return;

        // A run that kept nothing, or one that kept exactly one snapshot through a Save snapshot item.
        CString runFolder;
        if (!ending.m_ChildrenRun.empty()) {
            if (ending.m_ChildrenRun.size() != 1) return;
            const CTaskData* save = mq::FindItemInMap(ending.m_ChildrenRun.front(), items, true, true);
            if (!save || save->m_nType != TASK_TYPE_SAVE_SNAPSHOT || save->m_strResultText.IsEmpty() ||
                save->m_strResultText.Right(1) != u"/")
                return;
            for (const int id : ticket.m_AnalysisIds) {
                const CTaskData* analysis = items.Find(id);
                if (!analysis || !KeepsNothingForNoChange(*analysis)) return;
            }
            runFolder = save->m_strResultText;
        }

        CRecord record;
        record.m_strInputs = ticket.m_strInputs;
        record.m_strPage = ticket.m_strPage;
        for (const CTaskRunResultData* result : *download->m_pResults) {
            if (!result || !result->IsValidResult() || result->m_strFileName.IsEmpty()) return;
            ++record.m_nValidResults;
            if (ticket.m_AnalysisIds.empty()) continue;
            CPreviousEntry entry{result->m_strGtid.ToUtf8(), result->m_strFileName.ToUtf8(), std::string()};
            if (runFolder.IsEmpty() || entry.m_strGtid.empty()) {
                // Compared with the stored result the store still gives for it (a result no analysis
                // item took has no vigilet Id and was compared with nothing).
                CString path;
                entry.m_strIdentity = PreviousIdentity(m_pStore, result->m_strGtid, result->m_strFileName, &path);
                if (entry.m_strIdentity == "unreadable" || path != result->m_strPreviousResult) return;
            } else {
                // Compared, next time, with the tags written from these very records.
                if (!mq::archive::ReadsBackUnchanged(result->m_Tags)) return;
                uint64_t size = 0;
                const std::string tags = TagsFileOf(runFolder + result->m_strFileName, result->m_strFileName);
                const std::string identity = FileIdentity(tags, &size);
                if (identity == "missing" || size > kMaxReadTagsFileBytes) return;
                entry.m_strIdentity = "found " + entry.m_strFileName + '\n' + identity;
            }
            record.m_Previous.push_back(std::move(entry));
        }
        if (runFolder.IsEmpty() && record.m_nValidResults != ending.m_nValidResults) return;

        if (!mq::fs::MakeDirectories(m_strFolder)) return;
        (void)mq::fs::WriteFileAtomic(ticket.m_strRecordPath, record.Encode(), 0600);
    } catch (...) {
        // The record is only ever a saving: without it the next run is processed in full.
    }
}
