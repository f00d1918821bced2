#include "SnapshotWriter.h"

#include "FileSystem.h"
#include "Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <set>

namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char16_t* kDateFormat = u"%m/%d/%Y %H:%M:%S";
// Process flags of an archived page: absolute addresses, links collected, image addresses
// rewritten by the images mode and recorded for download, existing element ids kept.
constexpr int32_t kArchiveProcessFlags =
    WPF_ABSOLUTE_URLS | WPF_COLLECT_LINKS | WPF_LOCALIZE_IMAGES | WPF_RECORD_IMAGES | WPF_KEEP_MARKS;

std::string Utf8(const CString& text) { return CCommonFunctions::ToUtf8(text); }

// The parameter of lowest position with the id; null when there is none.
const CParamData* FindParamById(const CParamDataMap* params, int32_t id) {
    if (!params) return nullptr;
    for (const auto& [position, param] : *params)
        if (param.m_nId == id) return &param;
    return nullptr;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Writes a file of the run folder with checked I/O and syncs it, so that the folder renamed
// into place holds complete files.
bool WriteRunFile(const CString& path, std::string_view bytes) {
    const std::string file = Utf8(path);
    return mq::fs::WriteFileChecked(file, bytes) && SyncPath(file, 0);
}

// A page or text file: the byte order mark and the UTF-8 text, no trailing NUL.
std::string TextFileBytes(std::string_view utf8) {
    std::string bytes(kByteOrderMark);
    bytes.append(utf8);
    return bytes;
}

bool IsHttpUrl(const CString& url) {
    const CString lower = CString(url).MakeLower();
    return lower.Find(u"http://") == 0 || lower.Find(u"https://") == 0;
}

// One clean file-name component: what MakeValidFileName leaves unchanged, not "." or "..".
bool IsPlainComponent(const CString& name) {
    if (name.IsEmpty() || name == u"." || name == u"..") return false;
    return CCommonFunctions::MakeValidFileName(name, CString(u"-")) == name;
}

CString WithoutBraces(CString text) {
    text.Remove(u'{');
    text.Remove(u'}');
    return text;
}

size_t Utf8Bytes(const CString& text) { return Utf8(text).size(); }

// ---- XML printing ----
// Printed here rather than through TinyXML's printer, which passes a "&#x" already in a value
// through unescaped and so would change the text on the way back.

class XmlWriter {
public:
    XmlWriter() : m_out("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n") {}

    void Start(const char* name) {
        m_out.append(static_cast<size_t>(m_depth) * 4, ' ');
        m_out += '<';
        m_out += name;
    }
    void Attribute(const char* name, const CString& value) { AttributeUtf8(name, Utf8(value)); }
    void AttributeUtf8(const char* name, std::string_view value) { mq::AppendXmlAttribute(m_out, name, value); }
    // Ends a start tag that has children.
    void Open() {
        m_out += ">\n";
        ++m_depth;
    }
    // Ends a start tag without children.
    void Empty() { m_out += " />\n"; }
    void Close(const char* name) {
        --m_depth;
        m_out.append(static_cast<size_t>(m_depth) * 4, ' ');
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }
    std::string Take() { return std::move(m_out); }

private:
    std::string m_out;
    int m_depth = 0;
};

void WriteFileHeader(XmlWriter& xml, const CTaskRunResultData& result) {
    xml.Start("File");
    xml.Attribute("filename", result.m_strFileName);
    xml.Attribute("name", result.m_strName);
    xml.Attribute("elemname", result.m_strElementName);
}

void WriteChangeGroup(XmlWriter& xml, const char* name, const CChangeMap& changes) {
    xml.Start(name);
    if (changes.empty()) {
        xml.Empty();
        return;
    }
    xml.Open();
    for (const auto& [id, change] : changes) {
        xml.Start("Item");
        xml.Attribute("id", id);
        xml.Attribute("value", change.m_strFirst);
        xml.Attribute("tagname", change.m_strSecond);
        xml.Empty();
    }
    xml.Close(name);
}

bool IsUnwrittenTag(const CString& tagName) {
    for (const char16_t* skipped : {u"html", u"head", u"table", u"tr"})
        if (tagName.CompareNoCase(skipped) == 0) return true;
    return false;
}

// ---- Run folders ----

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    static const char kHex[] = "0123456789abcdef";
    uint64_t value = generator();
    std::string suffix;
    for (int i = 0; i < 16; ++i, value >>= 4) suffix += kHex[value & 0xF];
    return suffix;
}

// A new, empty temporary folder in the vigilet folder; empty on failure.
std::string MakeTempRunFolder(const std::string& vigiletFolder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = mq::fs::Join(vigiletFolder, kCorlixTempPrefix + RandomSuffix());
        if (::mkdir(path.c_str(), 0755) == 0) return path;
        if (errno != EEXIST) return {};
    }
    return {};
}

// Removes the temporary folders of runs that never finished (a crash, a power cut): Corlix's
// prefix, a real folder, untouched for a day. A run in progress renews its folder's time.
void RemoveStaleTempFolders(const std::string& vigiletFolder) {
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(vigiletFolder, entries)) return;
    const time_t now = ::time(nullptr);
    for (const auto& entry : entries) {
        if (entry.type != mq::fs::EntryType::Directory || !mq::archive::IsTempFolderName(entry.name)) continue;
        const std::string path = mq::fs::Join(vigiletFolder, entry.name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (now - st.st_mtime > CSnapshotWriter::kStaleTempSeconds) mq::fs::RemoveTree(path);
    }
}

SYSTEMTIME NextStamp(const SYSTEMTIME& previous) {
    SYSTEMTIME now = mq::clock::Now();
    const uint64_t last = mq::civil::ToFileTime(previous);
    if (mq::civil::ToFileTime(now) <= last) now = mq::civil::FromFileTime(last + 10000);  // one millisecond on
    return now;
}

// Removes a run's temporary folder when the run does not get to put it in place.
class TempFolderGuard {
public:
    explicit TempFolderGuard(std::string path) : m_path(std::move(path)) {}
    ~TempFolderGuard() {
        if (!m_path.empty()) mq::fs::RemoveTree(m_path);
    }
    void Release() { m_path.clear(); }

private:
    std::string m_path;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Names

CString CSnapshotWriter::MakeVigiletFolderName(const CString& name, const CString& id) {
    const CString dash(u"-");
    CString cleanName = CCommonFunctions::MakeValidFileName(WithoutBraces(name), dash, kMaxVigiletNameBytes);
    // No vigilet's folder is hidden, and none can pass for a temporary folder.
    if (!cleanName.IsEmpty() && cleanName[0] == u'.') cleanName.SetAt(0, u'-');
    const size_t used = Utf8Bytes(cleanName) + 3;  // " (" and ")"
    const size_t idBytes = used < kMaxComponentBytes ? kMaxComponentBytes - used : 0;
    const CString cleanId = CCommonFunctions::MakeValidFileName(WithoutBraces(id), dash, idBytes);
    return cleanName + u" (" + cleanId + u")";
}

CString CSnapshotWriter::MakeRunFolderName(const SYSTEMTIME& time) {
    return CString::Formatted(u"%.2i-%.2i-%.2i %.2i-%.2i-%.2i-%.2i", time.wMonth, time.wDay, time.wYear, time.wHour,
                              time.wMinute, time.wSecond, time.wMilliseconds);
}

CString CSnapshotWriter::MakeSnapshotFolderName(const CString& name, const CString& id, const SYSTEMTIME& time) {
    if (name.IsEmpty() || id.IsEmpty()) return CString();
    return MakeVigiletFolderName(name, id) + u'/' + MakeRunFolderName(time);
}

CString CSnapshotWriter::MakeInfoFileName(const CString& name) {
    return CCommonFunctions::MakeValidFileName(name, CString(u"-"), kMaxInfoNameBytes) + u"." + kInfoFileExtension;
}

bool CSnapshotWriter::IsAcceptedResultFileName(const CString& fileName) {
    if (!IsPlainComponent(fileName) || fileName == kImagesFolderName) return false;
    const int dot = fileName.ReverseFind(u'.');
    if (dot < 0) return true;
    const CString extension = fileName.Mid(dot + 1);
    for (const char16_t* own : {kInfoFileExtension, kTagsFileExtension, kChangesFileExtension})
        if (extension.CompareNoCase(own) == 0) return false;
    return true;
}

int32_t CSnapshotWriter::ImagesModeFromText(const CString& value, const CImageChoiceTexts& imageChoices) {
    if (value.CompareNoCase(imageChoices.m_strDownloadLocal) == 0) return WIM_LOCAL;
    if (value.CompareNoCase(imageChoices.m_strDownloadAlways) == 0) return WIM_ABSOLUTE;
    if (value.CompareNoCase(imageChoices.m_strRemove) == 0) return WIM_REMOVE;
    return WIM_KEEP;
}

// ---------------------------------------------------------------------------------------
// Documents

std::string CSnapshotWriter::BuildInfoXml(const CTaskRunResultInfo& info, const std::vector<CTaskRunResultData>& results) {
    XmlWriter xml;
    xml.Start("TaskResult");
    xml.Attribute("date", COleDateTime(info.m_Date).Format(kDateFormat));
    xml.Attribute("gtid", info.m_strGtid);
    xml.Attribute("name", info.m_strName);
    xml.Attribute("success", info.m_strSuccess);
    xml.Attribute("shown", info.m_strShown);
    if (results.empty()) {
        xml.Empty();
        return xml.Take();
    }
    xml.Open();
    for (const CTaskRunResultData& r : results) {
        xml.Start("File");
        xml.Attribute("type", CTaskRunResultData::ResultTypeToName(r.m_nType));
        xml.Attribute("name", r.m_strName);
        xml.Attribute("param", r.m_strParam);
        xml.Attribute("elemname", r.m_strElementName);
        xml.Attribute("keywords", r.m_strKeywords);
        xml.Attribute("usekeywordshighlight", CCommonFunctions::BoolToYesNo(r.m_bUseKeywordsHighlight));
        xml.Attribute("ignorecharcase", CCommonFunctions::BoolToYesNo(r.m_bIgnoreCharCase));
        xml.Attribute("keywordshighlightcolor", CCommonFunctions::ColorToHtml(r.m_crKeywordsHighlight));
        xml.Attribute("newchangeshighlightcolor", CCommonFunctions::ColorToHtml(r.m_crNewChanges));
        xml.Attribute("removedchangeshighlightcolor", CCommonFunctions::ColorToHtml(r.m_crRemovedChanges));
        xml.Attribute("filename", r.m_strFileName);
        std::string shortText = Utf8(r.m_strShortText);
        for (size_t at = shortText.find("\r\n"); at != std::string::npos; at = shortText.find("\r\n", at))
            shortText.replace(at, 2, "{BREAK_LINE}");
        xml.AttributeUtf8("shorttext", shortText);
        xml.Attribute("success", r.m_strSuccess);
        xml.Attribute("shown", r.m_strShown);
        xml.Attribute("previousresult", r.m_strPreviousResult);
        xml.Empty();
    }
    xml.Close("TaskResult");
    return xml.Take();
}

std::string CSnapshotWriter::BuildTagsXml(const CTaskRunResultData& result) {
    XmlWriter xml;
    xml.Start("Items");
    xml.Open();
    WriteFileHeader(xml, result);
    bool anyItem = false;
    for (const auto& [id, tag] : result.m_Tags) {
        if (IsUnwrittenTag(tag.m_strTagName)) continue;
        if (!anyItem) xml.Open();
        anyItem = true;
        xml.Start("Item");
        xml.Attribute("id", id);
        xml.Attribute("tagname", tag.m_strTagName);
        xml.AttributeUtf8("html", tag.m_strMarkup.Utf8());
        xml.Open();
        xml.Start("Values");
        if (tag.m_Pieces.empty()) {
            xml.Empty();
        } else {
            xml.Open();
            for (const CStringPair& piece : tag.m_Pieces) {
                xml.Start("Value");
                xml.Attribute("Value", piece.m_strFirst);
                xml.Attribute("id", piece.m_strSecond);
                xml.Empty();
            }
            xml.Close("Values");
        }
        xml.Close("Item");
    }
    if (anyItem) xml.Close("File");
    else xml.Empty();
    xml.Close("Items");
    return xml.Take();
}

std::string CSnapshotWriter::BuildChangesXml(const CTaskRunResultData& result) {
    XmlWriter xml;
    xml.Start("Changes");
    xml.Open();
    WriteFileHeader(xml, result);
    xml.Open();
    WriteChangeGroup(xml, "ChangesTexts", result.m_ChangesTexts);
    WriteChangeGroup(xml, "NewHtmls", result.m_NewHtmls);
    WriteChangeGroup(xml, "RemovedHtmls", result.m_RemovedHtmls);
    xml.Close("File");
    xml.Close("Changes");
    return xml.Take();
}

// ---------------------------------------------------------------------------------------
// Writing

void CSnapshotWriter::SetInfo(CTaskRunResultInfo& info, const SYSTEMTIME& time, const CString& id, const CString& name,
                              bool success, bool shown) {
    info.m_Date = time;
    info.m_strGtid = id;
    info.m_strName = name;
    info.m_bSuccess = success;
    info.m_strSuccess = CCommonFunctions::BoolToYesNo(success);
    info.m_bShown = shown;
    info.m_strShown = CCommonFunctions::BoolToYesNo(shown);
    info.m_strDate = COleDateTime(time).Format(info.m_strDateFormat);
}

bool CSnapshotWriter::WriteInfoFiles(const CString& infoPath, const CTaskRunResultInfo& info,
                                     const std::vector<CTaskRunResultData>& results) {
    const CString folder = CCommonFunctions::GetFolderPath(infoPath);
    if (folder.IsEmpty()) return false;
    const CString base = folder.Right(1) == u"/" ? folder : folder + u"/";
    // Tags and changes first: a description names a run whose files are all there.
    for (const CTaskRunResultData& r : results) {
        if (!IsAcceptedResultFileName(r.m_strFileName)) return false;
        const CString resultPath = base + r.m_strFileName;
        if (!WriteRunFile(MakeResultSideFilePath(resultPath, kTagsFileExtension), BuildTagsXml(r))) return false;
        if (!WriteRunFile(MakeResultSideFilePath(resultPath, kChangesFileExtension), BuildChangesXml(r))) return false;
    }
    return WriteRunFile(infoPath, BuildInfoXml(info, results));
}

bool CSnapshotWriter::SaveResultFiles(CTaskRunResult& snapshot, const CString& runFolder, CWebPageProcessor& processor,
                                      const CImageChoiceTexts& imageChoices, const std::atomic<bool>* stopFlag,
                                      bool& wroteFile) {
    const auto stopped = [stopFlag] { return stopFlag && stopFlag->load(); };
    wroteFile = false;
    if (runFolder.IsEmpty() || snapshot.m_Results.empty()) return true;
    const CString folder = runFolder.Right(1) == u"/" ? runFolder : runFolder + u"/";
    if (!mq::fs::MakeDirectories(Utf8(folder))) return false;

    std::set<CString> downloaded;  // each image address once per run
    for (CTaskRunResultData& r : snapshot.m_Results) {
        if (stopped()) return false;
        if (!IsAcceptedResultFileName(r.m_strFileName)) return false;
        const CParamData* url = FindParamById(r.m_pItemParams, PARAM_ID_URL);
        const CParamData* name = FindParamById(r.m_pItemParams, PARAM_ID_NAME);
        if (!url || !name || url->m_strValue.IsEmpty() || name->m_strValue.IsEmpty()) continue;

        const CString target = folder + r.m_strFileName;
        const std::string downloadedText = TextFileBytes(Utf8(r.m_vtValue2.ToString()));

        if (r.m_nType == RESULT_TYPE_TEXT) {
            if (!WriteRunFile(target + u".original.txt", downloadedText) || !WriteRunFile(target, downloadedText))
                return false;
            wroteFile = true;
            continue;
        }
        if (r.m_nType != RESULT_TYPE_HTML && r.m_nType != RESULT_TYPE_PAGEELEMENT) continue;

        if (!WriteRunFile(target + u".original.html", downloadedText)) return false;

        const CParamData* pictures = FindParamById(r.m_pItemParams, PARAM_ID_CHANGE_PICTURE_TAGS);
        const int32_t mode = pictures ? ImagesModeFromText(pictures->m_strValue, imageChoices) : WIM_KEEP;
        processor.SetImagesFolder(mode, kImagesFolderName);
        // Relative addresses resolve against the site base address, else the page's own.
        const CParamData* siteBase = FindParamById(r.m_pItemParams, PARAM_ID_SITE_BASE_URL);
        processor.SetBaseUrl(siteBase && !siteBase->m_strValue.IsEmpty() ? siteBase->m_strValue : url->m_strValue);
        // This page's images only; addresses met in earlier pages are remembered in `downloaded`.
        processor.m_Resources.clear();
        processor.m_Links.clear();

        std::string page = Utf8(r.m_vtValue.ToString());
        std::string out;
        if (!processor.Process(page, out, kArchiveProcessFlags)) {
            if (stopped()) return false;
            continue;  // the downloaded copy stays
        }
        if (!WriteRunFile(target, TextFileBytes(out))) return false;
        r.m_vtValue = COleVariant(CCommonFunctions::FromUtf8(out));
        wroteFile = true;

        if (mode != WIM_LOCAL || processor.m_Resources.empty()) continue;
        const CString imagesFolder = folder + kImagesFolderName;
        if (!mq::fs::MakeDirectory(Utf8(imagesFolder))) continue;  // the page stays without its images
        for (const auto& [fileName, resource] : processor.m_Resources) {
            if (stopped()) return false;
            const CString& address = resource.m_strSecond;
            if (!downloaded.insert(address).second) continue;
            if (!IsHttpUrl(address) || !IsPlainComponent(fileName)) continue;
            processor.DownloadToFile(address, imagesFolder + u"/" + fileName);  // a failed image is ignored
        }
    }
    return !stopped();
}

bool CSnapshotWriter::CreateSnapshot(const CSnapshotSettings& settings, const CImageChoiceTexts& imageChoices,
                                     const CString& name, const CSourceResultList& results, const CString& id,
                                     CString& runFolder, const std::atomic<bool>* stopFlag) {
    const auto stopped = [stopFlag] { return stopFlag && stopFlag->load(); };
    if (results.empty() || id.IsEmpty() || name.IsEmpty()) return false;
    CString root = settings.m_strArchiveRoot;
    if (root.IsEmpty() || root[0] != u'/') return false;
    if (root.Right(1) != u"/") root += u'/';

    SYSTEMTIME time = mq::clock::Now();
    const std::string vigiletFolder = Utf8(root + MakeVigiletFolderName(name, id));
    const CString infoName = MakeInfoFileName(name);
    if (stopped()) return false;

    if (!mq::fs::MakeDirectories(vigiletFolder) || mq::fs::Type(vigiletFolder, false) != mq::fs::EntryType::Directory)
        return false;
    RemoveStaleTempFolders(vigiletFolder);
    const std::string temp = MakeTempRunFolder(vigiletFolder);
    if (temp.empty()) return false;
    TempFolderGuard guard(temp);
    const CString tempFolder = CCommonFunctions::FromUtf8(temp) + u"/";

    CWebPageProcessor processor;
    processor.SetProxy(settings.m_bUseProxy, settings.m_strProxyLogin, settings.m_strProxyPassword);
    processor.SetStopFlag(stopFlag);

    // The snapshot works on copies: the selected records stay as their items hold them.
    CTaskRunResult snapshot;
    for (const CTaskRunResultData* r : results)
        if (r) snapshot.m_Results.push_back(*r);

    bool wroteFile = false;
    if (!SaveResultFiles(snapshot, tempFolder, processor, imageChoices, stopFlag, wroteFile) || !wroteFile) return false;

    SetInfo(snapshot.m_Info, time, id, name, true, false);
    const CString infoPath = tempFolder + infoName;
    if (!WriteInfoFiles(infoPath, snapshot.m_Info, snapshot.m_Results) || !SyncPath(temp, O_DIRECTORY)) return false;

    // Into place without replacing anything: a run folder of the same time stamp (another run
    // of the vigilet in the same millisecond) makes this run take the next free stamp.
    for (int attempt = 0;; ++attempt) {
        if (stopped() || attempt >= kMaxRenameAttempts) return false;
        const std::string target = mq::fs::Join(vigiletFolder, Utf8(MakeRunFolderName(time)));
        if (mq::fs::RenameNoReplace(temp, target)) {
            guard.Release();
            SyncPath(vigiletFolder, O_DIRECTORY);
            runFolder = CCommonFunctions::FromUtf8(target) + u"/";
            return true;
        }
        if (mq::fs::Type(target, false) == mq::fs::EntryType::None) return false;  // not a clash
        const SYSTEMTIME next = NextStamp(time);
        const bool dateTextChanges = COleDateTime(next).Format(kDateFormat) != COleDateTime(time).Format(kDateFormat);
        time = next;
        if (dateTextChanges) {
            SetInfo(snapshot.m_Info, time, id, name, true, false);
            if (!WriteRunFile(infoPath, BuildInfoXml(snapshot.m_Info, snapshot.m_Results))) return false;
        }
    }
}
