// Parsing XML documents with TinyXML. Its parser descends one level of recursion per nested
// element, so a deeply nested document (a damaged file, or one made to do harm) would exhaust the
// thread's stack and end the program: a document nested deeper than kMaxXmlNesting is refused
// before it is parsed. The program's own files nest a few levels deep.
#pragma once

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace mq {

constexpr int kMaxXmlNesting = 1024;

// Whether the elements of an XML text nest deeper than `limit`. Comments, CDATA sections,
// declarations and quoted attribute values are passed over.
bool XmlNestsDeeperThan(std::string_view text, int limit);

// Parses the UTF-8 text `bytes` into `document`. False when it nests deeper than kMaxXmlNesting
// (the document is then left empty) or is not well-formed.
bool ParseXml(TiXmlDocument& document, const std::string& bytes);

}  // namespace mq
