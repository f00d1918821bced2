/*
 * Writes elements and attributes straight into the caller's string, keeping a stack of open
 * element names and a flag for a start tag that can still take attributes. Open and Declaration
 * first finish any pending start tag with ">\n", so an element's attributes must be written right
 * after its Open, before the next Open or Close. Close either ends a pending start tag as " />" or
 * writes an indented end tag. The indent depth is the number of names on the stack.
 */
#include "XmlPrinter.h"

#include "Text.h"

#include <array>
#include <charconv>

namespace mq {

namespace {

// Indent writes this once per open element, so a child of the root gets four spaces and a
// grandchild eight.
constexpr std::string_view kIndent = "    ";

// The bytes that TinyXML writes as a reference: the five special characters and the controls.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> table{};
    // Every byte below 0x20, tab and newline included, is written as a hex reference: a tab (0x09)
    // becomes "&#x09;".
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    for (unsigned char c : std::string_view("&<>\"'")) table[c] = true;
    return table;
}();

// TinyXML's escaping of a name or value.
void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::size_t size = text.size();
    // Start of the stretch not yet copied; it is copied in one append when a special byte or the
    // end is reached.
    std::size_t run = 0;  // bytes from here on stand for themselves
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kSpecial[c]) continue;
        // For text with no special byte this is skipped and the final append copies it whole.
        out.append(text, run, i - run);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: {
                const char reference[] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 0xF], ';'};
                out.append(reference, sizeof reference);
                break;
            }
        }
        // The stretch resumes after the byte just replaced.
        run = i + 1;
    }
    out.append(text, run, size - run);
}

// What TinyXML's setters keep of a text: everything before its first NUL.
std::string_view AsCString(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

void XmlPrinter::Declaration(std::string_view version, std::string_view encoding, std::string_view standalone) {
    EndStartTag();
    Indent();
    m_Out += "<?xml ";
    // Values are written as given, without escaping, and each written part ends in a space, so the
    // line ends in " ?>".
    const std::pair<std::string_view, std::string_view> parts[] = {
        {"version", version}, {"encoding", encoding}, {"standalone", standalone}};
    for (const auto& [name, value] : parts) {
        if (value.empty()) continue;
        m_Out += name;
        m_Out += "=\"";
        m_Out += value;
        m_Out += "\" ";
    }
    m_Out += "?>\n";
}

void XmlPrinter::Open(std::string_view name) {
    EndStartTag();
    Indent();
    m_Out += '<';
    m_Out += name;
    // Only the view is stored, so the name's bytes must stay valid until the matching Close.
    m_Open.push_back(name);
    m_bStartTagOpen = true;
}

void XmlPrinter::Attribute(std::string_view name, std::string_view utf8Value) {
    const std::string_view value = AsCString(utf8Value);
    // Escaping still turns '"' into "&quot;", so a value a"b is written as 'a&quot;b'.
    const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
    m_Out += ' ';
    AppendEscaped(m_Out, AsCString(name));
    m_Out += '=';
    m_Out += quote;
    AppendEscaped(m_Out, value);
    m_Out += quote;
}

void XmlPrinter::Attribute(std::string_view name, std::u16string_view value) {
    // Most values are ASCII without a special character: their bytes are their units.
    bool plain = true;
    for (const char16_t c : value) {
        // The range check comes first, so kSpecial is only indexed below 0x80.
        if (c >= 0x80 || kSpecial[c]) {
            plain = false;
            break;
        }
    }
    if (plain) {
        m_Out += ' ';
        AppendEscaped(m_Out, AsCString(name));
        m_Out += "=\"";
        const size_t start = m_Out.size();
        // The string grows once, then each unit is narrowed to one byte in place.
        m_Out.resize(start + value.size());
        char* out = m_Out.data() + start;
        for (const char16_t c : value) *out++ = static_cast<char>(c);
        m_Out += '"';
        return;
    }
    // m_Scratch is reused between calls; the UTF-8 overload does not touch it, so the view stays
    // valid while it runs.
    m_Scratch.clear();
    AppendUtf16AsUtf8(m_Scratch, value);
    Attribute(name, std::string_view(m_Scratch));
}

void XmlPrinter::Attribute(std::string_view name, int value) {
    char digits[16];
    // An int needs at most 11 characters, so 16 always suffice; the result carries no terminator,
    // and the view takes its length from the returned pointer.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Attribute(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void XmlPrinter::Close() {
    // A Close with nothing open writes nothing.
    if (m_Open.empty()) return;
    // A start tag still pending means no child was written, so the element closes itself.
    if (m_bStartTagOpen) {
        m_Out += " />\n";
        m_bStartTagOpen = false;
        m_Open.pop_back();
        return;
    }
    // The name is read before the pop, and Indent runs after it, so the end tag lines up with its
    // start tag.
    const std::string_view name = m_Open.back();
    m_Open.pop_back();
    Indent();
    m_Out += "</";
    m_Out += name;
    m_Out += ">\n";
}

void XmlPrinter::EndStartTag() {
    if (!m_bStartTagOpen) return;
    m_Out += ">\n";
    m_bStartTagOpen = false;
}

void XmlPrinter::Indent() {
    for (std::size_t i = 0; i < m_Open.size(); ++i) m_Out += kIndent;
}

}  // namespace mq
