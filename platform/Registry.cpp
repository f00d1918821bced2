/*
 * Keeps a Windows-style registry of keys and typed values in one XML file, which each read or
 * change loads in full. Readers go through WithStore, which parses the file and walks to the key.
 * Writers go through Update: it takes a cross-process flock on a side file, loads the store, lets
 * a callback edit the in-memory tree, and writes the tree back with an atomic replace only when
 * the callback reports a change. ParseStore/ReadKey and PrintStore/WriteKey convert between the
 * XML and the Key/Value tree. InsertNamed keeps that tree's vectors ordered with NameLess, while
 * lookups match names ignoring case.
 */
#include "Registry.h"

#include "FileSystem.h"
#include "Xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The file holds one element per root, keys nested as they are, values as attributes so that
// their text (leading blanks, line breaks) is kept exactly:
//   <Registry>
//     <Root name="HKEY_CURRENT_USER">
//       <Key name="Software"> <Value name="Install Path" type="REG_SZ" data="/opt/x" /> ... </Key>

namespace mq::registry {
namespace {

// For a REG_DWORD read from the file, text also keeps the raw data attribute, but only number is
// written back and read by ReadDword.
struct Value {
    CString name;
    bool isDword = false;
    CString text;
    uint32_t number = 0;
};

// Subkeys are held by value, so erasing one drops its whole subtree, and an insertion into a
// vector invalidates any pointer into that vector.
struct Key {
    CString name;
    std::vector<Value> values;  // kept sorted by name ignoring case
    std::vector<Key> subkeys;   // kept sorted by name ignoring case
};

// Index 0 is HKEY_CURRENT_USER and index 1 HKEY_CLASSES_ROOT, the same order as kRootNames; any
// Root other than CurrentUser maps to 1.
struct Store {
    Key roots[2];
    Key& Of(Root root) { return roots[root == Root::CurrentUser ? 0 : 1]; }
};

constexpr const char* kRootNames[2] = {"HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT"};

// Ties ignoring case are broken with CString's own operator<, so "abc" and "ABC" still get a fixed
// order.
bool NameLess(const CString& a, const CString& b) {
    const int c = a.CompareNoCase(b);
    return c != 0 ? c < 0 : a < b;
}

template <typename T>
T* FindNamed(std::vector<T>& items, const CString& name) {
    for (auto& item : items) {
        if (item.name.CompareNoCase(name) == 0) return &item;
    }
    return nullptr;
}

template <typename T>
T& InsertNamed(std::vector<T>& items, const CString& name) {
    // Inserts at the sorted place without checking for an existing name, so callers look up with
    // FindNamed first to avoid duplicates.
    auto pos = std::lower_bound(items.begin(), items.end(), name,
                                [](const T& item, const CString& n) { return NameLess(item.name, n); });
    pos = items.insert(pos, T{});
    pos->name = name;
    return *pos;
}

// "Software\\Tolvane\\My Quorrel" -> its parts; empty parts (doubled or outer "\") are left out.
std::vector<CString> SplitKey(const CString& key) {
    std::vector<CString> parts;
    int pos = 0;
    // The token from the call that makes pos negative is never pushed; with no parts, FindKey
    // returns the root itself.
    for (CString part = key.Tokenize(u"\\", pos); pos >= 0; part = key.Tokenize(u"\\", pos)) parts.push_back(part);
    return parts;
}

Key* FindKey(Key& root, const std::vector<CString>& parts) {
    Key* k = &root;
    for (const auto& part : parts) {
        k = FindNamed(k->subkeys, part);
        if (!k) return nullptr;
    }
    return k;
}

// ---- XML ---------------------------------------------------------------------------------------

void ReadKey(const TiXmlElement* element, Key& key) {
    // Unnamed elements and tags other than Key and Value are skipped. A name met twice at one
    // level, in any case, merges: both keys read into one Key, and a later value overwrites the
    // earlier one.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Attribute("name");
        if (!name) continue;
        const CString n = CString::FromUtf8(name);
        const std::string tag = child->ValueStr();
        if (tag == "Key") {
            Key* sub = FindNamed(key.subkeys, n);
            // The reference from InsertNamed stays valid through the recursion, which changes only
            // the child's own vectors.
            ReadKey(child, sub ? *sub : InsertNamed(key.subkeys, n));
        } else if (tag == "Value") {
            Value* v = FindNamed(key.values, n);
            if (!v) v = &InsertNamed(key.values, n);
            const char* type = child->Attribute("type");
            const char* data = child->Attribute("data");
            // Any type other than REG_DWORD, or none, is a string. DWORD data is read as decimal
            // with strtoul, so text that is not a number reads as 0.
            v->isDword = type && std::string(type) == "REG_DWORD";
            v->text = CString::FromUtf8(data ? data : "");
            v->number = v->isDword ? static_cast<uint32_t>(std::strtoul(data ? data : "0", nullptr, 10)) : 0;
        }
    }
}

bool ParseStore(const std::string& xml, Store& store) {
    TiXmlDocument doc;
    const bool parsed = mq::ParseXml(doc, xml);
    const TiXmlElement* top = doc.RootElement();
    // Only an unparsable document or a top element not named Registry counts as corrupt. A Root
    // with an unknown or missing name is ignored, and two Roots with one name fill the same Key.
    if (!parsed || !top || top->ValueStr() != "Registry") return false;
    for (const TiXmlElement* r = top->FirstChildElement("Root"); r; r = r->NextSiblingElement("Root")) {
        const char* name = r->Attribute("name");
        for (int i = 0; i < 2 && name; ++i) {
            if (std::string(name) == kRootNames[i]) ReadKey(r, store.roots[i]);
        }
    }
    return true;
}

// Values come before subkeys, each in vector order. LinkEndChild hands each new element to its
// parent, which deletes it.
void WriteKey(TiXmlElement& element, const Key& key) {
    for (const auto& v : key.values) {
        auto* e = new TiXmlElement("Value");
        e->SetAttribute("name", v.name.ToUtf8());
        e->SetAttribute("type", v.isDword ? "REG_DWORD" : "REG_SZ");
        e->SetAttribute("data", v.isDword ? std::to_string(v.number) : v.text.ToUtf8());
        element.LinkEndChild(e);
    }
    for (const auto& sub : key.subkeys) {
        auto* e = new TiXmlElement("Key");
        e->SetAttribute("name", sub.name.ToUtf8());
        WriteKey(*e, sub);
        element.LinkEndChild(e);
    }
}

std::string PrintStore(const Store& store) {
    TiXmlDocument doc;
    // Both roots are written even when they are empty.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* top = new TiXmlElement("Registry");
    doc.LinkEndChild(top);
    for (int i = 0; i < 2; ++i) {
        auto* r = new TiXmlElement("Root");
        r->SetAttribute("name", kRootNames[i]);
        WriteKey(*r, store.roots[i]);
        top->LinkEndChild(r);
    }
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    return printer.Str();
}

// ---- File access -------------------------------------------------------------------------------

enum class LoadResult { Ok, Missing, Corrupt, Error };

LoadResult LoadStore(Store& store) {
    std::string xml;
    // A file that exists but cannot be read is Error, which makes Update refuse to write.
    if (!fs::ReadFile(StorePath(), xml)) return fs::Exists(StorePath()) ? LoadResult::Error : LoadResult::Missing;
    return ParseStore(xml, store) ? LoadResult::Ok : LoadResult::Corrupt;
}

// Serialises writers of every process: an exclusive flock on a side file that is never replaced.
class WriterLock {
public:
    WriterLock() {
        // The lock sits on a separate file because each write replaces the store by rename, and a
        // lock on the replaced file would not exclude the next writer. O_NOFOLLOW refuses a
        // symbolic link at the lock path.
        m_fd = ::open((StorePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) return;
        // flock blocks until the lock is free. An interrupting signal retries the wait; any other
        // error leaves the lock not held.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~WriterLock() {
        if (m_fd >= 0) ::close(m_fd);  // releases the lock
    }
    // Copies are deleted so that one descriptor is never closed twice.
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Reads the store, applies `change` and writes the store back when it changed, all under the
// writer lock so that concurrent writers never lose each other's updates. A store that cannot
// be parsed is kept beside it as "registry.xml.corrupt" before a fresh one replaces it.
bool Update(const std::function<bool(Store&, bool& changed)>& change) {
    const std::string path = StorePath();
    // The directory must exist before the lock file can be created in it.
    if (!fs::MakeDirectories(fs::ParentOf(path))) return false;
    WriterLock lock;
    if (!lock.Held()) return false;
    Store store;
    // Loading under the lock makes the read, the change and the write one step for other writers.
    // A missing store loads as two empty roots, so the first change creates the file.
    const LoadResult loaded = LoadStore(store);
    if (loaded == LoadResult::Error) return false;
    bool changed = false;
    // A callback returning false, for example for a missing key, makes Update return false and
    // write nothing.
    if (!change(store, changed)) return false;
    if (!changed) return true;
    // The corrupt file is moved aside first; if that rename fails, nothing is written over it.
    if (loaded == LoadResult::Corrupt && !fs::Rename(path, path + ".corrupt")) return false;
    return fs::WriteFileAtomic(path, PrintStore(store), 0600);
}

// Readers need no lock: every write replaces the file in one rename.
template <typename Result, typename Read>
Result WithStore(Root root, const CString& key, Result none, Read read) {
    // Any load result other than Ok, including a missing or corrupt file, gives `none`, and so
    // does a missing key.
    Store store;
    if (LoadStore(store) != LoadResult::Ok) return none;
    Key* k = FindKey(store.Of(root), SplitKey(key));
    return k ? read(*k) : none;
}

bool SetValue(Root root, const CString& key, const CString& valueName, const Value& value) {
    return Update([&](Store& store, bool& changed) {
        Key* k = FindKey(store.Of(root), SplitKey(key));
        if (!k) return false;
        Value* v = FindNamed(k->values, valueName);
        if (!v) v = &InsertNamed(k->values, valueName);
        v->isDword = value.isDword;
        v->text = value.text;
        v->number = value.number;
        // This is set on every call, so writing a value equal to the stored one still rewrites the
        // file.
        changed = true;
        return true;
    });
}

CString ExportQuoted(const CString& text) {
    CString q(text);
    q.Replace(u"\\", u"\\\\");
    q.Replace(u"\"", u"\\\"");
    return u"\"" + q + u"\"";
}

void ExportKeyText(const Key& key, const CString& path, const std::vector<CString>& hidden, CString& out) {
    // Writes the header, one line per value and a blank line, then recurses into subkeys in stored
    // order, extending the path with each stored name; lines end in CRLF.
    out += u"[" + path + u"]\r\n";
    for (const auto& v : key.values) {
        out += v.name.IsEmpty() ? CString(u"@") : ExportQuoted(v.name);
        out += u'=';
        const bool isHidden =
            std::any_of(hidden.begin(), hidden.end(), [&](const CString& h) { return h.CompareNoCase(v.name) == 0; });
        // Example: a DWORD of 255 gives dword:000000ff.
        if (isHidden)
            out += u"\"<hidden>\"";
        else if (v.isDword)
            out.AppendFormat(u"dword:%.8x", v.number);
        else
            out += ExportQuoted(v.text);
        out += u"\r\n";
    }
    out += u"\r\n";
    for (const auto& sub : key.subkeys) ExportKeyText(sub, path + u"\\" + sub.name, hidden, out);
}

}  // namespace

std::string StorePath() { return fs::Join(fs::ConfigHome(), "my-quorrel/registry.xml"); }

bool KeyExists(Root root, const CString& key) {
    return WithStore(root, key, false, [](const Key&) { return true; });
}

bool CreateKey(Root root, const CString& key) {
    // changed is set only when a part is added, so creating an existing key succeeds without a
    // write.
    return Update([&](Store& store, bool& changed) {
        Key* k = &store.Of(root);
        for (const auto& part : SplitKey(key)) {
            Key* sub = FindNamed(k->subkeys, part);
            if (!sub) {
                sub = &InsertNamed(k->subkeys, part);
                changed = true;
            }
            k = sub;
        }
        return true;
    });
}

bool DeleteKey(Root root, const CString& key) {
    const std::vector<CString> parts = SplitKey(key);
    if (parts.empty()) return false;  // a root is never deleted
    return Update([&](Store& store, bool& changed) {
        // The parent is found from all parts but the last.
        Key* parent = FindKey(store.Of(root), std::vector<CString>(parts.begin(), parts.end() - 1));
        if (!parent) return false;
        auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                               [&](const Key& k) { return k.name.CompareNoCase(parts.back()) == 0; });
        // A missing parent or child returns false and nothing is written.
        if (it == parent->subkeys.end()) return false;
        parent->subkeys.erase(it);
        changed = true;
        return true;
    });
}

std::optional<CString> ReadString(Root root, const CString& key, const CString& valueName) {
    return WithStore(root, key, std::optional<CString>(), [&](Key& k) -> std::optional<CString> {
        const Value* v = FindNamed(k.values, valueName);
        // A DWORD under this name reads as absent, even though its text is stored.
        if (!v || v->isDword) return std::nullopt;
        return v->text;
    });
}

bool WriteString(Root root, const CString& key, const CString& valueName, const CString& value) {
    Value v;
    v.text = value;
    return SetValue(root, key, valueName, v);
}

std::optional<uint32_t> ReadDword(Root root, const CString& key, const CString& valueName) {
    return WithStore(root, key, std::optional<uint32_t>(), [&](Key& k) -> std::optional<uint32_t> {
        const Value* v = FindNamed(k.values, valueName);
        if (!v || !v->isDword) return std::nullopt;
        return v->number;
    });
}

bool WriteDword(Root root, const CString& key, const CString& valueName, uint32_t value) {
    Value v;
    v.isDword = true;
    v.number = value;
    return SetValue(root, key, valueName, v);
}

bool DeleteValue(Root root, const CString& key, const CString& valueName) {
    return Update([&](Store& store, bool& changed) {
        Key* k = FindKey(store.Of(root), SplitKey(key));
        if (!k) return false;
        auto it = std::find_if(k->values.begin(), k->values.end(),
                               [&](const Value& v) { return v.name.CompareNoCase(valueName) == 0; });
        // Deleting a value that is not there returns false.
        if (it == k->values.end()) return false;
        k->values.erase(it);
        changed = true;
        return true;
    });
}

std::vector<CString> EnumSubKeys(Root root, const CString& key) {
    return WithStore(root, key, std::vector<CString>(), [](const Key& k) {
        std::vector<CString> names;
        // Names come in stored order, which InsertNamed keeps sorted ignoring case.
        for (const auto& sub : k.subkeys) names.push_back(sub.name);
        return names;
    });
}

std::vector<CString> EnumValueNames(Root root, const CString& key) {
    return WithStore(root, key, std::vector<CString>(), [](const Key& k) {
        std::vector<CString> names;
        for (const auto& v : k.values) names.push_back(v.name);
        return names;
    });
}

CString ExportKey(Root root, const CString& key, const std::vector<CString>& hiddenValues) {
    Store store;
    if (LoadStore(store) != LoadResult::Ok) return CString();
    // The header names the key as stored, with its original case.
    CString path(kRootNames[root == Root::CurrentUser ? 0 : 1]);
    Key* k = &store.Of(root);
    // Example: the part "software" finds the stored key "Software" and adds "\Software" to the
    // header. A missing key or an unloadable store gives an empty string.
    for (const auto& part : SplitKey(key)) {
        k = FindNamed(k->subkeys, part);
        if (!k) return CString();
        path += u"\\" + k->name;
    }
    CString out;
    ExportKeyText(*k, path, hiddenValues, out);
    return out;
}

}  // namespace mq::registry
