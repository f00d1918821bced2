// Writes an XML document of elements and attributes straight into a text, byte for byte as
// TinyXML's printer prints the same document: a declaration line, four spaces of indent per
// level, " />" closing an element without children, values escaped as TinyXML escapes them (the
// five special characters and the controls as references; a value holding '"' is quoted with
// '\''), and a value cut at its first NUL as TinyXML's C-string setter cuts it. The program's
// XML files are written this way without building a document first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mq {

class XmlPrinter {
public:
    explicit XmlPrinter(std::string& out) : m_Out(out) {}

    // `<?xml version="..." encoding="..." standalone="..." ?>` and a line break; empty parts are
    // left out.
    void Declaration(std::string_view version, std::string_view encoding, std::string_view standalone);
    // Starts an element inside the one open (or at the top); its attributes follow.
    void Open(std::string_view name);
    void Attribute(std::string_view name, std::string_view utf8Value);
    // The UTF-16 value converted as Utf16ToUtf8 converts it.
    void Attribute(std::string_view name, std::u16string_view value);
    void Attribute(std::string_view name, int value);
    // Ends the element opened last.
    void Close();

private:
    void EndStartTag();
    void Indent();

    std::string& m_Out;
    std::vector<std::string_view> m_Open;  // the names, outermost first
    bool m_bStartTagOpen = false;          // the last element's start tag still takes attributes
    std::string m_Scratch;                 // one UTF-8 value at a time
};

}  // namespace mq
