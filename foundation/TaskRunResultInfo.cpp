#include "TaskRunResultInfo.h"

#include "FileSystem.h"
#include "ResStrings.h"
#include "Text.h"
#include "Xml.h"
#include "XmlTree.h"

#include <tinyxml.h>
#include <exception>

using mq::XmlAttributeText;

namespace {

const ResStringEntry kStrings[] = {
    {385, u"%m/%d/%Y %H:%M:%S"},
};

const mq::CResStringRegistrar kRegistrar(kStrings);

// The strings of this file, also for a caller that runs before the registrar above
// (another unit's static object).
CString ResText(unsigned id) {
    static const mq::CResStringRegistrar registered(kStrings);
    return LoadResString(id);
}

// A description or changes file larger than this is not read.
constexpr uint64_t kMaxXmlFileBytes = 256ull * 1024 * 1024;

// Reads and parses an XML file from memory. False when it cannot be read or is not well-formed.
bool LoadXmlFile(const CString& path, TiXmlDocument& doc) {
    std::string bytes;
    if (!mq::fs::ReadFile(CCommonFunctions::ToMultiByte(path), bytes, kMaxXmlFileBytes)) return false;
    return mq::ParseXml(doc, bytes);
}

// The same into the one-pass reader, for the files read at start-up for every run.
bool LoadXmlFile(const CString& path, mq::XmlTree& tree) {
    std::string bytes;
    if (!mq::fs::ReadFile(CCommonFunctions::ToMultiByte(path), bytes, kMaxXmlFileBytes)) return false;
    return tree.Parse(std::move(bytes));
}

// A name that stays inside its folder: not empty, no separator, not "." or "..".
bool IsPlainFileName(const CString& name) {
    if (name.IsEmpty() || name == u"." || name == u"..") return false;
    return name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}

bool HasInfoExtension(std::string_view name) {
    const std::string_view::size_type dot = name.rfind('.');
    return dot != std::string_view::npos && mq::EqualsNoCaseAscii(name.substr(dot + 1), "ql_info");
}

// The first regular file of the folder (sorted by name) whose extension is "ql_info". Only
// such names are looked at: the other files of a snapshot folder cost no stat.
bool FindInfoFile(const CString& folder, CString& path) {
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(CCommonFunctions::ToMultiByte(folder), entries, HasInfoExtension)) return false;
    for (const auto& entry : entries) {
        if (entry.type != mq::fs::EntryType::File) continue;
        path = folder;
        if (path.IsEmpty() || path[path.GetLength() - 1] != u'/') path += u'/';
        path += CCommonFunctions::FromUtf8(entry.name);
        return true;
    }
    return false;
}

// Reads the items of one change group: its first "Item" child and every following sibling.
void ReadChangeItems(const TiXmlElement* group, CChangeMap& map) {
    if (!group) return;
    for (const TiXmlElement* item = group->FirstChildElement("Item"); item; item = item->NextSiblingElement()) {
        map.emplace(XmlAttributeText(item, "id"),
                    CStringPair(XmlAttributeText(item, "value"), XmlAttributeText(item, "tagname")));
    }
}

}  // namespace

CString MakeResultSideFilePath(const CString& resultPath, const CString& extension) {
    const int slash = resultPath.ReverseFind(u'/');
    const int nameStart = slash + 1;
    if (nameStart >= resultPath.GetLength()) return CString();
    const int dot = resultPath.ReverseFind(u'.');
    // A dot at the very start of the name opens a hidden name, not an extension.
    const int stemEnd = dot > nameStart ? dot : resultPath.GetLength();
    return resultPath.Left(stemEnd) + u'.' + extension;
}

// ---------------------------------------------------------------------------------------
// CTaskRunResultInfo

CTaskRunResultInfo::CTaskRunResultInfo() : m_strDateFormat(ResText(385)) {}

bool CTaskRunResultInfo::LoadInfoFile(const CString& folder, std::vector<CTaskRunResultData>& results) {
    CString infoPath;
    if (!FindInfoFile(folder, infoPath)) return false;

    mq::XmlTree doc;
    if (!LoadXmlFile(infoPath, doc)) return false;

    const mq::XmlTree::Element* root = doc.Root();
    if (!root) return true;

    try {
        m_strName = doc.Text(*root, "name");
        m_strGtid = doc.Text(*root, "gtid");
        m_strSuccess = doc.Text(*root, "success");
        m_strShown = doc.Text(*root, "shown");
        m_bSuccess = IsYes(m_strSuccess);
        m_bShown = IsYes(m_strShown);
        m_Date = ParseDateTime(doc.Text(*root, "date"));
        m_strDate = mq::civil::IsValid(m_Date) ? COleDateTime(m_Date).Format(m_strDateFormat) : CString();

        const bool folderHasSlash = !folder.IsEmpty() && folder[folder.GetLength() - 1] == u'/';
        for (const mq::XmlTree::Element* file = doc.FirstChild(*root, "File"); file; file = doc.NextSibling(*file)) {
            CTaskRunResultData result;
            result.m_strFileName = doc.Text(*file, "filename");
            // Only plain names: the full path must stay inside the snapshot folder.
            if (!IsPlainFileName(result.m_strFileName)) continue;
            result.m_nType = CTaskRunResultData::ResultTypeFromName(doc.Text(*file, "type"));
            result.m_strName = doc.Text(*file, "name");
            result.m_strParam = doc.Text(*file, "param");
            result.m_strElementName = doc.Text(*file, "elemname");
            result.m_strKeywords = doc.Text(*file, "keywords");
            result.m_bUseKeywordsHighlight = IsYes(doc.Text(*file, "usekeywordshighlight"));
            result.m_bIgnoreCharCase = IsYes(doc.Text(*file, "ignorecharcase"));
            result.m_crKeywordsHighlight = HtmlToColor(doc.Text(*file, "keywordshighlightcolor"));
            result.m_crNewChanges = HtmlToColor(doc.Text(*file, "newchangeshighlightcolor"));
            result.m_crRemovedChanges = HtmlToColor(doc.Text(*file, "removedchangeshighlightcolor"));
            result.m_strGtid = m_strGtid;
            result.m_strFullPath =
                folderHasSlash ? folder + result.m_strFileName : folder + u'/' + result.m_strFileName;
            result.m_strShortText = doc.Text(*file, "shorttext");
            result.m_strShortText.Replace(u"{BREAK_LINE}", u"\r\n");
            result.m_strSuccess = doc.Text(*file, "success");
            result.m_strShown = doc.Text(*file, "shown");
            result.m_bSuccess = IsYes(result.m_strSuccess);
            result.m_bShown = IsYes(result.m_strShown);
            result.m_strPreviousResult = doc.Text(*file, "previousresult");
            results.push_back(std::move(result));
        }
    } catch (const std::exception&) {
        // What was read so far stays.
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// CTaskRunResultData::LoadChangesFile

bool CTaskRunResultData::LoadChangesFile(int32_t flags) {
    const CString path = MakeResultSideFilePath(m_strFullPath, kChangesFileExtension);
    if (path.IsEmpty() || !mq::fs::IsRegularFile(ToMultiByte(path))) return false;

    TiXmlDocument doc;
    if (!LoadXmlFile(path, doc)) return false;

    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* file = root ? root->FirstChildElement("File") : nullptr;
    if (!file) return true;
    // A changes file holds the changes of one result.
    if (XmlAttributeText(file, "filename").CompareNoCase(m_strFileName) != 0) return true;

    try {
        if ((flags & CHANGES_TEXTS) && m_ChangesTexts.empty())
            ReadChangeItems(file->FirstChildElement("ChangesTexts"), m_ChangesTexts);
        if ((flags & CHANGES_NEW_HTML) && m_NewHtmls.empty())
            ReadChangeItems(file->FirstChildElement("NewHtmls"), m_NewHtmls);
        if ((flags & CHANGES_REMOVED_HTML) && m_RemovedHtmls.empty())
            ReadChangeItems(file->FirstChildElement("RemovedHtmls"), m_RemovedHtmls);
    } catch (const std::exception&) {
        // What was read so far stays.
    }
    return true;
}
