/*
 * Registers the type texts in the program's string table, builds monitoring items either fresh or
 * from the attributes of a stored document, and turns a list of them into MonitoringItems XML text
 * and back. New items and read items both take their number from a counter that the caller owns
 * and passes by reference, so numbering carries on across calls. Writing escapes every attribute
 * value. Reading parses with TinyXML into a local list and replaces the caller's list and counter
 * only once the whole document has parsed.
 */
#include "MonitoringItem.h"

#include "ResStrings.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

#include <string_view>

using mq::XmlAttributeText;

namespace {

// The type texts of the string table.
const ResStringEntry kStrings[] = {
    {18, u"By Unique Id"},
    {19, u"By CLASS html attribute"},
    {20, u"By NAME html attribute"},
    {21, u"By ID html attribute"},
};

// Built with the program's static objects, so the texts for string ids 18 to 21 can be loaded once
// it runs.
struct Registrar {
    Registrar() { mq::RegisterResStrings(kStrings, sizeof(kStrings) / sizeof(kStrings[0])); }
} g_registrar;

// String id of each type, by type number.
constexpr unsigned kTypeStringIds[] = {18, 20, 21, 19};

// The twelve background colours, by (id - 1) mod 12.
constexpr COLORREF kPalette[12] = {
    RGB(0xff, 0xdc, 0x68), RGB(0xff, 0x9e, 0x1c), RGB(0xf6, 0x50, 0x2f), RGB(0xec, 0x4e, 0x3b),
    RGB(0xd5, 0x30, 0x49), RGB(0xbf, 0x2f, 0x6c), RGB(0x6a, 0x46, 0x8d), RGB(0x00, 0x80, 0xae),
    RGB(0x4b, 0x99, 0x3e), RGB(0x7c, 0xbb, 0x2a), RGB(0xcd, 0x67, 0x40), RGB(0x8b, 0x4d, 0x45),
};
constexpr COLORREF kBorderColor = RGB(0xc0, 0xc0, 0xc0);

// A value escaped for a double-quoted XML attribute.
CString Escape(const CString& value) {
    std::u16string out;
    out.reserve(value.GetLength());
    // Only the four characters that matter inside a double-quoted attribute are replaced; for
    // example a&"b becomes a&amp;&quot;b.
    for (char16_t c : value.view()) {
        switch (c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            default: out += c; break;
        }
    }
    return CString(std::move(out));
}

}  // namespace

void CMonitoringSubItem::Set(const CString& uniqueId, const CString& idAttr, const CString& classAttr,
                             const CString& nameAttr, const CString& tagName) {
    m_strUniqueId = uniqueId;
    m_strIdAttr = idAttr;
    m_strClassAttr = classAttr;
    m_strNameAttr = nameAttr;
    m_strTagName = tagName;
    // The number is worked out again on every Set, so it always matches the unique-id text it came
    // from.
    m_nUniqueId = mq::Wtol(uniqueId.view());
}

void CMonitoringItem::Reset() {
    m_nId = -1;
    m_strName.Empty();
    m_nType = MT_UNKNOWN;
    m_clrBackground = 0;
    m_clrBorder = 0;
    m_SubItems.clear();
    m_strId.Empty();
    m_strType.Empty();
    m_strSubItemCount.Empty();
}

bool CMonitoringItem::InitNew(int32_t& counter) {
    // Pre-increment: a counter at 0 gives id 1 and is left at 1, so the next item gets 2; "%.3i"
    // pads to three digits, so id 1 is named "Item 001".
    m_nId = ++counter;
    // Id 1 takes palette entry 0 and id 13 wraps back to entry 0.
    SetPaletteColors(m_nId);
    m_strName.Format(u"Item %.3i", m_nId);
    m_strId = FormatNumber(m_nId);
    m_nType = MT_BY_UNIQUE_ID;
    // With the text left empty, WriteXml writes type="" for a new item until a text is set.
    m_strType.Empty();
    return true;
}

bool CMonitoringItem::InitFromXml(int32_t& counter, const CString& /*id*/, const CString& name, const CString& typeText,
                                  const CString& background, const CString& border) {
    // The stored id is not used, so items are numbered in the order they are read.
    m_nId = ++counter;
    m_strId = FormatNumber(m_nId);
    m_strName = name;
    m_strType = typeText;
    // An unrecognised text gives MT_UNKNOWN, while m_strType keeps the raw text so that it is
    // written back unchanged.
    m_nType = TypeFromText(typeText);
    m_clrBackground = CCommonFunctions::HtmlToColor(background);
    m_clrBorder = CCommonFunctions::HtmlToColor(border);
    return true;
}

void CMonitoringItem::SetPaletteColors(int32_t id) {
    // Without the guard, an id of 0 would give the index (0 - 1) % 12 = -1, which is outside the
    // table.
    if (id > 0) m_clrBackground = kPalette[(id - 1) % 12];
    m_clrBorder = kBorderColor;
}

CString CMonitoringItem::FormatNumber(int32_t number) { return CString::Formatted(u"%.3i", number); }

bool CMonitoringItem::AddSubItem(const CPageElementInfo* element) {
    // A null element adds nothing.
    if (!element) return false;
    CMonitoringSubItem subItem;
    subItem.Set(element->m_strMql, element->m_strId, element->m_strClassName, element->m_strName,
                element->m_strTagName);
    subItem.m_strOuterHtml = element->m_strOuterHtml;
    m_SubItems.push_back(std::move(subItem));
    return true;
}

CString CMonitoringItem::WriteXml() const {
    CString text;
    text.Format(u"<MonitoringItem id=\"%s\" name=\"%s\" type=\"%s\" bgcolor=\"%s\" bordercolor=\"%s\">\r\n",
                Escape(m_strId), Escape(m_strName), Escape(m_strType),
                Escape(CCommonFunctions::ColorToHtml(m_clrBackground)),
                Escape(CCommonFunctions::ColorToHtml(m_clrBorder)));
    // An item without sub-items still writes a single empty SubItem element.
    if (m_SubItems.empty()) text += u"<SubItem />\r\n";
    for (const CMonitoringSubItem& subItem : m_SubItems) {
        text.AppendFormat(
            u"<SubItem uniqueid=\"%s\" idattr=\"%s\" classattr=\"%s\" nameattr=\"%s\" tagname=\"%s\" />\r\n",
            Escape(subItem.m_strUniqueId), Escape(subItem.m_strIdAttr), Escape(subItem.m_strClassAttr),
            Escape(subItem.m_strNameAttr), Escape(subItem.m_strTagName));
    }
    text += u"</MonitoringItem>\r\n";
    return text;
}

CString CMonitoringItem::TypeToText(int32_t type) {
    // Only 0 to 3 index the four-entry table, so MT_UNKNOWN (-1) gives an empty text.
    if (type < 0 || type > 3) return CString();
    return LoadResString(kTypeStringIds[type]);
}

int32_t CMonitoringItem::TypeFromText(const CString& text) {
    // Each loaded text is compared in turn, ignoring ASCII case; "by id html attribute" gives 2.
    for (int32_t type = 0; type <= 3; ++type)
        if (mq::EqualsNoCaseAscii(text.view(), LoadResString(kTypeStringIds[type]).view())) return type;
    return MT_UNKNOWN;
}

CString WriteMonitoringItems(const CMonitoringItemList& items) {
    // An empty list gives just the bare root, with no XML declaration.
    if (items.empty()) return CString(u"<MonitoringItems />");
    CString text(u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<MonitoringItems>\r\n");
    for (const CMonitoringItem& item : items) text += item.WriteXml();
    text += u"</MonitoringItems>";
    return text;
}

bool ParseMonitoringItems(const CString& text, CMonitoringItemList& items, int32_t& counter) {
    if (text.IsEmpty()) return false;
    // TinyXML reads bytes, so the UTF-16 text is converted to UTF-8 first.
    const std::string utf8 = text.ToUtf8();
    TiXmlDocument document;
    const TiXmlElement* root = mq::ParseXml(document, utf8) ? document.RootElement() : nullptr;
    if (!root) return false;

    // A local list and counter are filled, so a failure cannot leave the caller's list half
    // replaced.
    CMonitoringItemList read;
    int32_t readCounter = 0;
    // Only the first item is looked up by name; after it, each sibling element is read as an item
    // whatever its name.
    for (const TiXmlElement* element = root->FirstChildElement("MonitoringItem"); element;
         element = element->NextSiblingElement()) {
        CMonitoringItem item;
        item.Reset();
        item.InitFromXml(readCounter, XmlAttributeText(element, "id"), XmlAttributeText(element, "name"),
                         XmlAttributeText(element, "type"), XmlAttributeText(element, "bgcolor"),
                         XmlAttributeText(element, "bordercolor"));
        // Each child element becomes a sub-item, whatever its name.
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            CMonitoringSubItem subItem;
            subItem.Set(XmlAttributeText(child, "uniqueid"), XmlAttributeText(child, "idattr"),
                        XmlAttributeText(child, "classattr"), XmlAttributeText(child, "nameattr"),
                        XmlAttributeText(child, "tagname"));
            item.m_SubItems.push_back(std::move(subItem));
        }
        // For example, two sub-items give "002".
        item.m_strSubItemCount = CMonitoringItem::FormatNumber(static_cast<int32_t>(item.m_SubItems.size()));
        read.push_back(std::move(item));
    }
    items = std::move(read);
    // The counter ends at the number of items read, so after three items the next InitNew gives id
    // 4.
    counter = readCounter;
    return true;
}
