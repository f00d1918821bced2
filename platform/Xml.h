// Parsing XML documents with TinyXML. Its parser descends one level of recursion per nested
// element, so a deeply nested document (a damaged file, or one made to do harm) would exhaust the
// thread's stack and end the program: a document nested deeper than kMaxXmlNesting is refused
// before it is parsed. The program's own files nest a few levels deep.
#pragma once

#include "CString.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace mq {

constexpr int kMaxXmlNesting = 1024;

// Whether TinyXML's parser, reading `text`, would nest elements deeper than `limit` before it
// finishes or stops at an error; also true when it would read past the end of the text (a lead
// byte of a UTF-8 sequence too close to the end). The text is read as the parser reads it: what
// it takes as a value, a reference, a comment or one character is passed over whole, whatever it
// holds. Walking it recurses once per level up to `limit`.
bool XmlNestsDeeperThan(std::string_view text, int limit);

// Parses the UTF-8 text `bytes` into `document`. False when it nests deeper than kMaxXmlNesting
// or would be read past its end (the document is then left empty), or is not well-formed.
bool ParseXml(TiXmlDocument& document, const std::string& bytes);

// Why the UTF-8 text `bytes` cannot be read as ParseXml reads it, for a person, in plain words:
// "it is empty", binary data (where its first NUL byte stands), nesting too deep, a document type
// declaration that ended the reading (the parser reads none), or what the parser found wrong
// with its line and column when the parser knows them. Empty when it reads and holds an element.
std::string XmlTextProblem(const std::string& bytes);

// Why the XML file at `path` cannot be read as ParseXml reads it, for a person: "it does not
// exist", "it is not a regular file", "it is larger than N bytes", the system's error, or
// XmlTextProblem; with `rootName`, also a root element of another name. Empty when it reads.
std::string XmlFileProblem(const std::string& path, uint64_t maxBytes = UINT64_MAX, const char* rootName = nullptr);

// The UTF-8 attribute `name` of `element` as a text; empty when it is missing.
CString XmlAttributeText(const TiXmlElement* element, const char* name);

}  // namespace mq
