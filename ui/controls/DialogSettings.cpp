/*
 * Reads and writes a dialog's layout file through TinyXML, and holds the rules for which size a
 * dialog opens with and which one it saves. Parsing fills a local copy and assigns it only on
 * success. Writing builds the same element tree and hands it to the shared layout-file printer.
 * EffectiveDialogSettings and SettingsToSave both rest on IsUsableDialogSize.
 */
#include "DialogSettings.h"

#include "ColumnInfo.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

#include <algorithm>

namespace mq::ui {

namespace {

bool YesAttribute(const TiXmlElement* e, const char* name) {
    // ASCII letters are compared without case, so "YES" counts, while any other value or a missing
    // attribute is false.
    return mq::EqualsNoCaseAscii(mq::XmlAttributeText(e, name).view(), u"yes");
}

int IntAttribute(const TiXmlElement* e, const char* name) { return mq::Wtol(mq::XmlAttributeText(e, name).view()); }

// The values of the first child of `list` and of every element after it.
void AppendSizes(const TiXmlElement* list, const char* child, const char* attribute, std::vector<int>& sizes) {
    if (!list) return;
    for (const TiXmlElement* e = list->FirstChildElement(child); e; e = e->NextSiblingElement())
        sizes.push_back(IntAttribute(e, attribute));
}

void AddSizes(TiXmlElement* root, const char* listName, const char* child, const char* attribute,
              const std::vector<int>& sizes) {
    // LinkEndChild hands each new element to its parent, and the list to the root, so the document
    // frees them all.
    auto* list = new TiXmlElement(listName);
    for (int size : sizes) {
        auto* e = new TiXmlElement(child);
        e->SetAttribute(attribute, size);
        list->LinkEndChild(e);
    }
    root->LinkEndChild(list);
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

bool ParseDialogSettings(const std::string& bytes, CDialogLayoutSettings& settings) {
    TiXmlDocument doc;
    if (!mq::ParseXml(doc, bytes) || !doc.RootElement()) return false;
    const TiXmlElement* root = doc.RootElement();
    const TiXmlElement* pos = root->FirstChildElement("WinPos");
    if (!pos) return false;
    // Read into a fresh copy, so fields the file lacks take the defaults rather than the caller's
    // old values.
    CDialogLayoutSettings read;
    read.bEnableResize = YesAttribute(root, "EnableResize");
    read.bEnableSaveWinParam = YesAttribute(root, "EnableSaveWinParam");
    read.bAlwaysCentered = YesAttribute(root, "AlwaysCentered");
    read.bEnableSplitter = YesAttribute(root, "EnableSplitter");
    read.X = IntAttribute(pos, "X");
    read.Y = IntAttribute(pos, "Y");
    read.cX = IntAttribute(pos, "cX");
    read.cY = IntAttribute(pos, "cY");
    // Splitter sizes are read only when the file enables the splitter; otherwise both lists stay
    // empty.
    if (read.bEnableSplitter) {
        AppendSizes(root->FirstChildElement("SplitterColumns"), "Column", "width", read.columnWidths);
        AppendSizes(root->FirstChildElement("SplitterRows"), "Row", "height", read.rowHeights);
    }
    settings = std::move(read);
    return true;
}

bool LoadDialogSettings(const CString& path, CDialogLayoutSettings& settings) {
    std::string bytes;
    return ReadLayoutFile(path, bytes) && ParseDialogSettings(bytes, settings);
}

std::string DialogSettingsDocument(const CDialogLayoutSettings& s) {
    TiXmlDocument doc;
    TiXmlElement* root = StartLayoutDocument(doc, "DialogSettings");
    root->SetAttribute("EnableResize", YesNo(s.bEnableResize));
    root->SetAttribute("EnableSaveWinParam", YesNo(s.bEnableSaveWinParam));
    root->SetAttribute("AlwaysCentered", YesNo(s.bAlwaysCentered));
    root->SetAttribute("EnableSplitter", YesNo(s.bEnableSplitter));
    auto* pos = new TiXmlElement("WinPos");
    pos->SetAttribute("X", s.X);
    pos->SetAttribute("Y", s.Y);
    pos->SetAttribute("cX", s.cX);
    pos->SetAttribute("cY", s.cY);
    root->LinkEndChild(pos);
    // Mirrors the parse: the splitter lists are written only with the splitter enabled, the same
    // condition under which they are read back.
    if (s.bEnableSplitter) {
        AddSizes(root, "SplitterColumns", "Column", "width", s.columnWidths);
        AddSizes(root, "SplitterRows", "Row", "height", s.rowHeights);
    }
    return PrintLayoutDocument(doc);
}

bool SaveDialogSettings(const CString& path, const CDialogLayoutSettings& settings) {
    return WriteLayoutDocument(path, DialogSettingsDocument(settings));
}

CDialogLayoutSettings DefaultDialogSettings(bool splitterEnabled, int ownWidth, int ownHeight) {
    CDialogLayoutSettings s;
    s.bEnableResize = s.bEnableSaveWinParam = s.bAlwaysCentered = true;
    s.bEnableSplitter = splitterEnabled;
    s.cX = ownWidth;
    s.cY = ownHeight;
    return s;
}

CDialogLayoutSettings EffectiveDialogSettings(bool loaded, const CDialogLayoutSettings& read, bool splitterEnabled,
                                              int ownWidth, int ownHeight, int minWidth, int minHeight) {
    // An unread file gives the defaults, which skip the size check.
    if (!loaded) return DefaultDialogSettings(splitterEnabled, ownWidth, ownHeight);
    CDialogLayoutSettings s = read;
    CheckSavedSize(s, ownWidth, ownHeight, minWidth, minHeight);
    return s;
}

void DialogLeastSize(int ownWidth, int ownHeight, int& minWidth, int& minHeight) {
    // Negative own sizes count as 0; e.g. 600 x 401 gives 300 x 200, integer division dropping the
    // half.
    minWidth = std::max(ownWidth, 0) / 2;
    minHeight = std::max(ownHeight, 0) / 2;
}

bool IsUsableDialogSize(int width, int height, int minWidth, int minHeight) {
    return width > 0 && height > 0 && width >= minWidth && height >= minHeight;
}

void CheckSavedSize(CDialogLayoutSettings& settings, int ownWidth, int ownHeight, int minWidth, int minHeight) {
    // Both sides are replaced together: a saved 250 x 500 with a minimum of 300 x 200 becomes the
    // own size both ways, not 300 x 500.
    if (IsUsableDialogSize(settings.cX, settings.cY, minWidth, minHeight)) return;
    settings.cX = ownWidth;
    settings.cY = ownHeight;
}

CDialogLayoutSettings SettingsToSave(const CDialogLayoutSettings& opened, int x, int y, int width, int height,
                                     int minWidth, int minHeight) {
    CDialogLayoutSettings s = opened;
    // With saving off, or a shown size such as 0 x 0 that is not usable, the opened place and size
    // are written back unchanged.
    if (s.bEnableSaveWinParam && IsUsableDialogSize(width, height, minWidth, minHeight)) {
        s.X = x;
        s.Y = y;
        s.cX = width;
        s.cY = height;
    }
    return s;
}

void FitPaneSizes(std::vector<int>& sizes, int count, int fill) {
    // A negative count empties the list. E.g. {300, 200, 100} with count 2 keeps {300, 200}, and
    // {300} with count 3 and fill 50 gives {300, 50, 50}.
    sizes.resize(count < 0 ? 0 : static_cast<std::size_t>(count), fill);
}

}  // namespace mq::ui
