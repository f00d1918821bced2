// The marks of a marked page set aside while libtidy reads it. A page that an earlier pass
// marked (WPF_MARK_ELEMENTS) carries an "mql" attribute in nearly every start tag; libtidy
// looks every attribute it does not know up in its whole attribute table and reports each one,
// which makes reading the page more than twice as slow as reading it without them.
//
// SetAside copies the page without the marks; libtidy reads that copy. Match then pairs every
// element of libtidy's tree with the start tag it came from, by the line and column libtidy
// gives the element, and the emitter writes each tag's mark back where the attribute stood, as
// libtidy would have handed it over.
//
// Only marks that libtidy reads as they stand are taken out: a single "mql" attribute with a
// plain value, in a start tag whose attributes are all plainly written. Match refuses the page
// when anything does not pair up: an element that came from no start tag, or from a tag of
// another name, or from a tag another element came from already; a tag whose mark was taken out
// and that no element came from; attributes that libtidy changed. The caller then reads the
// page with its marks, so the result is always the one reading the marked page gives.
#pragma once

#include <tidy/tidy.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mq {

class CPageMarks {
public:
    // A mark taken out of a start tag: it stood after the first `index` attributes.
    struct Mark {
        size_t index = 0;
        std::string_view value;
    };

    // Copies `page` into `clean` without the marks that can be set aside. False when no mark
    // was taken out or the page holds characters whose columns libtidy may count differently
    // (control characters, bytes that are not UTF-8); `clean` is then of no use. The page must
    // stay unchanged while the marks are in use.
    bool SetAside(std::string_view page, std::string& clean);
    // Pairs the elements of the tree under `root` (libtidy's reading of the clean copy) with
    // their start tags. False when they do not all pair up.
    bool Match(TidyNode root);
    // The mark of an element that Match paired; null for an element without one.
    const Mark* Find(TidyNode node) const;
    // How many marks were taken out.
    size_t Count() const { return m_nMarks; }

    // An attribute of a plainly written start tag (source file).
    struct Attribute {
        std::string_view name;
        std::string_view value;
        size_t begin = 0;  // the blanks before the name
        size_t end = 0;    // one past the attribute
    };

private:
    struct Tag {
        uint32_t begin = 0;       // the "<" in the page
        uint32_t nameLength = 0;  // the element name follows the "<"
        bool marked = false;      // its mark was taken out
        bool claimed = false;     // an element came from it
        Mark mark;
    };

    bool MatchNode(TidyNode node);

    std::string_view m_page;
    std::vector<Tag> m_Tags;
    std::unordered_map<uint64_t, uint32_t> m_TagAt;  // (line, column) in the clean copy -> tag
    std::unordered_map<TidyNode, const Mark*> m_Marks;
    std::vector<Attribute> m_Attributes;  // scratch: the attributes of one tag
    size_t m_nMarks = 0;
};

}  // namespace mq
