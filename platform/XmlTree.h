// A read-only tree of the elements and attributes of an XML document, read as TinyXML reads them
// (its parser is the reference: the same documents are refused, the same values come out), for
// the readers of the program's own large files. Documents made only of a declaration, elements
// and attributes, as the program writes them, are read in one pass over the text without copying
// it; anything else (comments, text, CDATA, unusual references, byte-order marks) is handed to
// TinyXML and its document taken over.
#pragma once

#include "CString.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TiXmlElement;

namespace mq {

class XmlTree {
public:
    struct Attribute {
        std::string_view name;
        std::string_view value;  // UTF-8, references resolved, up to TinyXML's first NUL
    };
    struct Element {
        std::string_view name;
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
        int32_t firstChild = -1;  // indices into the element list; -1 for none
        int32_t nextSibling = -1;
    };

    XmlTree() = default;
    // The names and values point into the tree's own text: it stays where it is.
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Reads the UTF-8 text; false, with an empty tree, where ParseXml would be false. The
    // simple reader can be switched off to read through TinyXML only.
    bool Parse(std::string text, bool simpleReader = true);

    // The first element of the document; null when there is none.
    const Element* Root() const { return m_Elements.empty() ? nullptr : &m_Elements[0]; }
    // The first child element named `name` (any name when empty), or the next sibling so named.
    const Element* FirstChild(const Element& parent, std::string_view name = {}) const;
    const Element* NextSibling(const Element& element, std::string_view name = {}) const;
    const Attribute* AttributesBegin(const Element& element) const {
        return m_Attributes.data() + element.firstAttribute;
    }
    const Attribute* AttributesEnd(const Element& element) const {
        return AttributesBegin(element) + element.attributeCount;
    }
    // The value of the attribute `name`; null when the element has none.
    const std::string_view* Find(const Element& element, std::string_view name) const;
    // That value as a text; empty when it is missing.
    CString Text(const Element& element, std::string_view name) const;

private:
    class CSimpleReader;
    void Clear();
    const Element* Named(int32_t index, std::string_view name) const;
    void TakeElement(const TiXmlElement& element, int32_t parent, int32_t previous);

    std::string m_Text;
    std::deque<std::string> m_Copies;  // names and values taken from a TinyXML document
    std::vector<Element> m_Elements;   // in document order, the root first
    std::vector<Attribute> m_Attributes;
};

}  // namespace mq
