#include "Xml.h"

namespace mq {

bool XmlNestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    size_t pos = text.find('<');
    while (pos != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        size_t end;
        if (rest.starts_with("<!--")) {
            end = text.find("-->", pos + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            end = text.find("]]>", pos + 9);
        } else if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?' || rest[1] == '/')) {
            if (rest[1] == '/' && depth > 0)
                --depth;
            end = text.find('>', pos + 2);
        } else {
            // A start tag: a quote right after "=" opens a value that may hold ">".
            bool afterEquals = false;
            end = std::string_view::npos;
            for (size_t i = pos + 1; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '>') {
                    end = i;
                    break;
                }
                if (afterEquals && (c == '"' || c == '\'')) {
                    i = text.find(c, i + 1);
                    if (i == std::string_view::npos)
                        break;
                    afterEquals = false;
                } else if (c == '=') {
                    afterEquals = true;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    afterEquals = false;
                }
            }
            if (end != std::string_view::npos && text[end - 1] != '/' && ++depth > limit)
                return true;
        }
        if (end == std::string_view::npos)
            break;
        pos = text.find('<', end + 1);
    }
    return false;
}

bool ParseXml(TiXmlDocument& document, const std::string& bytes) {
    if (XmlNestsDeeperThan(bytes, kMaxXmlNesting))
        return false;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}

}  // namespace mq
