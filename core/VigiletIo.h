// Helpers that the vigilet file and the vigilet list share: reading an XML file with a size cap,
// printing a document, attribute texts and folder texts.
#pragma once

#include "CString.h"
#include "FileSystem.h"
#include "Xml.h"
#include "XmlPrinter.h"
#include "XmlTree.h"

#include <tinyxml.h>

class CTaskData;

#include <cstdint>
#include <string>

namespace mq::vigilet_io {

// Parses the regular file at `path` (UTF-8 content, at most `maxBytes`). False when it cannot
// be read, does not parse or has no root element.
inline bool LoadXmlFile(const CString& path, uint64_t maxBytes, TiXmlDocument& document) {
    std::string bytes;
    const std::string file = path.ToUtf8();
    if (path.IsEmpty() || !mq::fs::IsRegularFile(file) || !mq::fs::ReadFile(file, bytes, maxBytes)) return false;
    return mq::ParseXml(document, bytes) && document.RootElement();
}

// LoadXmlFile into an XmlTree.
inline bool LoadXmlTree(const CString& path, uint64_t maxBytes, XmlTree& tree) {
    std::string bytes;
    const std::string file = path.ToUtf8();
    if (path.IsEmpty() || !mq::fs::IsRegularFile(file) || !mq::fs::ReadFile(file, bytes, maxBytes)) return false;
    return tree.Parse(std::move(bytes)) && tree.Root();
}

inline std::string PrintXml(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

// The declaration and the open Task element of a vigilet file.
void StartVigiletFile(XmlPrinter& printer);
// Opens the TaskItem element of the item and writes its Param elements (those whose type has a
// name), as CTaskBase::ItemToXml builds them; the caller adds children and closes it.
void OpenTaskItem(XmlPrinter& printer, const CTaskData& item);

// The folder text ending with "/" (an empty text stays empty).
inline CString WithSlash(const CString& folder) {
    CString base = folder;
    if (!base.IsEmpty() && base[base.GetLength() - 1] != u'/') base += u'/';
    return base;
}

}  // namespace mq::vigilet_io
