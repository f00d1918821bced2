/*
 * Reads and writes the list and tree layout files with TinyXML. Loading reads the file with a size
 * cap, parses the XML, collects columns through ReadColumns with a reader per file kind, then
 * normalizes them. Saving builds a document from the declaration, the root attributes and
 * AddColumnElements, prints it and writes it atomically. The Parse functions assign to their
 * output only on success, so a caller's settings stay intact when a file is bad.
 */
#include "ColumnInfo.h"

#include "FileSystem.h"
#include "ResStrings.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <set>

namespace mq::ui {

namespace {

// Layout files are a few kilobytes; anything far larger is not one.
constexpr uint64_t kMaxLayoutFileBytes = 16u << 20;

int IntAttribute(const TiXmlElement* element, const char* name) {
    return mq::Wtol(mq::XmlAttributeText(element, name).view());
}

// The alignment kept for a column: an icon-only column keeps only the centre bit.
int StoredAlign(int align, bool iconOnly) { return iconOnly ? (align & 2) : align; }

// The columns of the first `Columns` child: its first node and every element after it, whatever
// their names. False when there is none or it starts with anything but an element.
template <typename ReadColumn>
bool ReadColumns(const TiXmlElement* root, std::size_t limit, CColumnInfoList& columns, ReadColumn read) {
    const TiXmlElement* list = root->FirstChildElement("Columns");
    // A comment or text node before the first column makes the whole file fail.
    if (!list || !list->FirstChild() || !list->FirstChild()->ToElement()) return false;
    // Each id is kept once; a later column with the same id is skipped.
    std::set<int> ids;
    // Only kept columns count toward `limit`; skipped ones do not use it up.
    for (const TiXmlElement* e = list->FirstChild()->ToElement(); e && columns.size() < limit;
         e = e->NextSiblingElement()) {
        CColumnInfo column;
        column.m_nTextId = IntAttribute(e, "id");
        column.m_strText = LoadResString(static_cast<unsigned>(column.m_nTextId));
        // A column is dropped when its id has no title in the string table.
        if (column.m_strText.IsEmpty() || !ids.insert(column.m_nTextId).second) continue;
        // For example, a width of 5000 becomes 4096 and -3 becomes 0.
        column.m_nWidth = std::clamp(IntAttribute(e, "width"), kMinColumnWidth, kMaxColumnWidth);
        // The reader fills the per-kind fields: show, icon-only and alignment.
        read(e, column);
        columns.push_back(std::move(column));
    }
    return !columns.empty();
}

void AddColumnElements(TiXmlElement* root, const CColumnInfoList& columns, bool tree) {
    auto* list = new TiXmlElement("Columns");
    root->LinkEndChild(list);
    for (const CColumnInfo& c : columns) {
        auto* e = new TiXmlElement("Column");
        e->SetAttribute("id", c.m_nTextId);
        e->SetAttribute("width", c.m_nWidth);
        // Lists write show and align before text, while trees write align last. This matches the
        // attribute orders listed in ColumnInfo.h.
        if (!tree) {
            e->SetAttribute("show", c.m_bShow ? 1 : 0);
            // StoredAlign keeps only bit 2 for icon-only columns: right (1) is stored as 0, centre
            // (2) stays 2.
            e->SetAttribute("align", StoredAlign(c.m_nAlign, c.m_bIconOnly));
        }
        // The title is written in UTF-8 for readers of the file; parsing reloads titles by id.
        e->SetAttribute("text", c.m_strText.ToUtf8());
        e->SetAttribute("icononly", c.m_bIconOnly ? 1 : 0);
        if (tree) e->SetAttribute("align", StoredAlign(c.m_nAlign, c.m_bIconOnly));
        list->LinkEndChild(e);
    }
}

}  // namespace

bool ReadLayoutFile(const CString& path, std::string& bytes) {
    // An empty path fails without touching the file system.
    return !path.IsEmpty() && mq::fs::ReadFile(path.ToUtf8(), bytes, kMaxLayoutFileBytes);
}

TiXmlElement* StartLayoutDocument(TiXmlDocument& doc, const char* rootName) {
    // The document takes ownership of linked nodes and frees them with itself.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* root = new TiXmlElement(rootName);
    doc.LinkEndChild(root);
    return root;
}

std::string PrintLayoutDocument(const TiXmlDocument& doc) {
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

bool WriteLayoutDocument(const CString& path, const std::string& bytes) {
    return !path.IsEmpty() && mq::fs::WriteFileAtomic(path.ToUtf8(), bytes);
}

bool ParseListSettings(const std::string& bytes, CListSettings& settings) {
    TiXmlDocument doc;
    // On failure `settings` is left unchanged.
    if (!mq::ParseXml(doc, bytes) || !doc.RootElement()) return false;
    const TiXmlElement* root = doc.RootElement();
    CListSettings read;
    read.sortColumn = IntAttribute(root, "sortcolumn");
    read.sortOrder = IntAttribute(root, "sortorder");
    // SIZE_MAX means a list takes every valid column.
    const bool any = ReadColumns(root, SIZE_MAX, read.columns, [](const TiXmlElement* e, CColumnInfo& c) {
        c.m_bShow = IntAttribute(e, "show") > 0;
        c.m_bIconOnly = IntAttribute(e, "icononly") > 0;
        c.m_nAlign = StoredAlign(IntAttribute(e, "align"), c.m_bIconOnly);
    });
    if (!any) return false;
    // A list column n shows table entry n: the shown columns must lead.
    std::stable_partition(read.columns.begin(), read.columns.end(), [](const CColumnInfo& c) { return c.m_bShow; });
    // When every column is hidden, the first one is shown.
    if (!read.columns.front().m_bShow) read.columns.front().m_bShow = true;  // a list shows one column at least
    const auto shown =
        std::count_if(read.columns.begin(), read.columns.end(), [](const CColumnInfo& c) { return c.m_bShow; });
    // The sort column counts among the shown columns only. With 2 shown, sortcolumn 2 becomes 0;
    // `shown` is at least 1 after the line above.
    if (read.sortColumn < 0 || read.sortColumn >= shown) read.sortColumn = 0;
    settings = std::move(read);
    return true;
}

bool LoadListSettings(const CString& path, CListSettings& settings) {
    std::string bytes;
    return ReadLayoutFile(path, bytes) && ParseListSettings(bytes, settings);
}

std::string ListSettingsDocument(const CListSettings& settings) {
    TiXmlDocument doc;
    TiXmlElement* root = StartLayoutDocument(doc, "ListSettings");
    root->SetAttribute("sortcolumn", settings.sortColumn);
    root->SetAttribute("sortorder", settings.sortOrder);
    AddColumnElements(root, settings.columns, false);
    return PrintLayoutDocument(doc);
}

bool SaveListSettings(const CString& path, const CListSettings& settings) {
    return WriteLayoutDocument(path, ListSettingsDocument(settings));
}

bool ParseTreeSettings(const std::string& bytes, CColumnInfoList& columns) {
    TiXmlDocument doc;
    if (!mq::ParseXml(doc, bytes) || !doc.RootElement()) return false;
    CColumnInfoList read;
    // Columns past kMaxTreeColumns are ignored, and only an icononly value of exactly 1 counts as
    // true.
    if (!ReadColumns(doc.RootElement(), kMaxTreeColumns, read, [](const TiXmlElement* e, CColumnInfo& c) {
            c.m_bShow = true;
            c.m_bIconOnly = IntAttribute(e, "icononly") == 1;
            c.m_nAlign = StoredAlign(IntAttribute(e, "align"), c.m_bIconOnly);
        })) {
        return false;
    }
    columns = std::move(read);
    return true;
}

bool LoadTreeSettings(const CString& path, CColumnInfoList& columns) {
    std::string bytes;
    return ReadLayoutFile(path, bytes) && ParseTreeSettings(bytes, columns);
}

std::string TreeSettingsDocument(const CColumnInfoList& columns) {
    TiXmlDocument doc;
    AddColumnElements(StartLayoutDocument(doc, "TreeSettings"), columns, true);
    return PrintLayoutDocument(doc);
}

bool SaveTreeSettings(const CString& path, const CColumnInfoList& columns) {
    return WriteLayoutDocument(path, TreeSettingsDocument(columns));
}

}  // namespace mq::ui
