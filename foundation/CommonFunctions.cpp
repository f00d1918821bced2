/*
 * Static helpers shared by the program's classes: text and code-page conversion, yes/no, number
 * and version parsing, file-name cleaning, HTML and decimal colours, date parsing, file and folder
 * operations on "/" paths, URL checks and normalisation through libcurl's URL parser, and xdg-open
 * or xdg-email in place of shell calls. The anonymous-namespace helpers hold rules that several
 * operations share. For example, ExtensionOf serves both GetFileExtension and the filtered folder
 * walk that FindFiles starts. Window handles and several shell parameters are accepted for their
 * signatures but never read.
 */
#include "CommonFunctions.h"

#include "FileSystem.h"
#include "Process.h"
#include "Text.h"
#include "Version.h"

#include <curl/curl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Conversions between the CString's UTF-16 text and the UTF-8 that the file system and libraries
// take.
std::string Utf8(const CString& text) { return mq::Utf16ToUtf8(text.view()); }
CString Wide(std::string_view utf8) { return CString(mq::Utf8ToUtf16(utf8)); }

// Only ASCII letters are folded; a prefix longer than the text never matches.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && mq::EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

// Characters a file name may not hold: path separators, the characters Windows never allowed
// (names travel between both worlds) and control characters.
bool IsBadFileNameChar(char16_t c) {
    switch (c) {
        case u'/':
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|': return true;
        // 0x7F is DEL; every other character, non-ASCII included, is allowed.
        default: return c < 0x20 || c == 0x7F;
    }
}

// Bytes the UTF-8 form of the code point at `i` takes; `units` receives its UTF-16 length.
size_t Utf8LengthAt(std::u16string_view s, size_t i, size_t& units) {
    char16_t c = s[i];
    units = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    // A lead surrogate followed by a trail surrogate is one code point of two units and four
    // bytes, e.g. the pair D83D DE00 gives 4 with `units` 2; anything else from 0x800 up takes
    // three bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        units = 2;
        return 4;
    }
    return 3;  // a BMP character, or a lone surrogate written as U+FFFD
}

// The extension of the last path component with its dot, as PathFindExtensionW finds it:
// the last "." of the name, where a blank after it means the name has no extension.
std::u16string_view ExtensionOf(std::u16string_view path) {
    // Only "/" separates components, so a dot in a folder name never counts. "a/b.tar.gz" gives
    // ".gz"; in "a/b. c" the blank after the dot clears it and the result is empty.
    size_t start = path.rfind(u'/');
    start = start == std::u16string_view::npos ? 0 : start + 1;
    size_t dot = std::u16string_view::npos;
    for (size_t i = start; i < path.size(); ++i) {
        if (path[i] == u' ')
            dot = std::u16string_view::npos;
        else if (path[i] == u'.')
            dot = i;
    }
    // A name ending in a dot yields "." alone.
    return dot == std::u16string_view::npos ? std::u16string_view() : path.substr(dot);
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Appends the admitted entries of one folder to `files`, descending into real subfolders when
// `recursive`; with `foldersOnly` only folders are added. Files are matched on their extension
// without its dot, ignoring ASCII case, against each filter entry. False only when this folder
// cannot be listed; a subfolder that fails is passed over.
bool FindFilesIn(const std::string& folder, std::list<CString>& files, const std::vector<std::u16string>& filter,
                 bool filterOn, DWORD flags, bool recursive, bool foldersOnly) {
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(folder, entries)) return false;
    for (const mq::fs::DirEntry& entry : entries) {
        if (entry.name.empty()) continue;
        // Names starting with "." need flag 0x80.
        if (entry.name[0] == '.' && !(flags & 0x80)) continue;
        const bool isLink = entry.type == mq::fs::EntryType::Symlink;
        // A link counts as a folder when its target is one, so it needs the folder flag, not the
        // file flag.
        const bool isFolder = entry.type == mq::fs::EntryType::Directory || (isLink && entry.linkToDirectory);
        // Folders need flag 0x20 and everything else 0x40; an entry of a kind not admitted is
        // neither listed nor searched.
        if (isFolder ? !(flags & 0x20) : !(flags & 0x40)) continue;
        const std::string path = mq::fs::Join(folder, entry.name);
        // In either mode a folder is listed, searched or both, and never tested against the
        // filter; with neither mode it falls through and is filtered like a file.
        if ((recursive || foldersOnly) && isFolder) {
            if (foldersOnly) files.push_back(Wide(path));
            // A link to a folder is listed but never searched: the tree could lead anywhere.
            if (recursive && !isLink) FindFilesIn(path, files, filter, filterOn, flags, recursive, foldersOnly);
            continue;
        }
        if (foldersOnly) continue;
        bool add = !filterOn;
        if (filterOn) {
            std::u16string name = mq::Utf8ToUtf16(entry.name);
            std::u16string_view ext = ExtensionOf(name);
            // Drops the dot, so "x.TXT" compares "TXT" with entries such as "txt".
            if (!ext.empty()) ext.remove_prefix(1);
            for (const std::u16string& wanted : filter) {
                if (mq::EqualsNoCaseAscii(ext, wanted)) {
                    add = true;
                    break;
                }
            }
        }
        if (add) files.push_back(Wide(path));
    }
    return true;
}

// "KEY=value" lines of os-release; the value may be quoted and hold backslash escapes.
std::string OsReleaseValue(const std::string& key) {
    // The second file is read only when the first cannot be opened; a readable first file without
    // the key gives an empty result.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            // The key must be followed at once by "=", so "ID" never matches an "ID_LIKE=" line.
            if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
            std::string raw = line.substr(key.size() + 1);
            std::string value;
            char quote = 0;
            for (size_t i = 0; i < raw.size(); ++i) {
                char c = raw[i];
                // Only a quote at the very start opens a quoted value, which ends at the same
                // quote; an unquoted value runs to the end of the line. A backslash takes the next
                // character literally, so "Foo \"Bar\"" in quotes gives Foo "Bar".
                if (i == 0 && (c == '"' || c == '\'')) {
                    quote = c;
                } else if (quote && c == quote) {
                    break;
                } else if (c == '\\' && i + 1 < raw.size()) {
                    value += raw[++i];
                } else {
                    value += c;
                }
            }
            return value;
        }
        return std::string();
    }
    return std::string();
}

bool Is64BitMachine(const std::string& machine) {
    // Machine names such as "x86_64" or "aarch64" contain "64"; "s390x" is the 64-bit name without
    // it.
    return machine.find("64") != std::string::npos || machine == "s390x";
}

// Lets a unique_ptr free a libcurl URL handle.
struct CurlUrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

// Backslashes, literal or percent-encoded in either case, become "/", so "a%5Cb" and "a\b" both
// give "a/b".
void SlashBackslashes(std::u16string& s) {
    CString t(std::move(s));
    t.Replace(u"%5c", u"/");
    t.Replace(u"%5C", u"/");
    t.Replace(u'\\', u'/');
    s = std::move(t.str());
}

}  // namespace

// ---- Texts and conversions ----

std::string CCommonFunctions::ToMultiByte(const CString& text, UINT codePage) {
    // Empty text returns at once, before any encoder is looked up.
    if (text.IsEmpty()) return std::string();
    if (codePage == 0 || codePage == 65001) return mq::Utf16ToUtf8(text.view());
    if (codePage == 1252) return mq::EncodeCharset(text.view(), "WINDOWS-1252");
    // Any other number is handed to the charset encoder by name, e.g. 1251 as "CP1251".
    return mq::EncodeCharset(text.view(), "CP" + std::to_string(codePage));
}

CString CCommonFunctions::FromMultiByte(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return CString();
    if (codePage == 0 || codePage == 65001) return CString(mq::Utf8ToUtf16(bytes));
    // Windows-1252 is decoded by a dedicated function, not by the charset name used for encoding.
    if (codePage == 1252) return CString(mq::DecodeWindows1252(bytes));
    return CString(mq::DecodeCharset(bytes, "CP" + std::to_string(codePage)));
}

std::string CCommonFunctions::ToUtf8(const CString& text) { return ToMultiByte(text, 65001); }

CString CCommonFunctions::FromUtf8(std::string_view bytes) { return FromMultiByte(bytes, 65001); }

CString CCommonFunctions::BoolToYesNo(bool value) { return CString(value ? u"yes" : u"no"); }

// Only "yes" in any ASCII case counts; "y", "1" and everything else are false.
bool CCommonFunctions::IsYes(const CString& text) { return mq::EqualsNoCaseAscii(text.view(), u"yes"); }

int32_t CCommonFunctions::TextToInt(const CString& text) { return text.IsEmpty() ? 0 : mq::Wtol(text.view()); }

void CCommonFunctions::SplitVersion(const CString& text, int32_t* first, int32_t* second, int32_t* third,
                                    int32_t* fourth) {
    if (!first || !second || !third || !fourth || text.IsEmpty() || text == u"???") return;
    int32_t* outputs[] = {first, second, third, fourth};
    std::u16string_view rest = text.view();
    for (int32_t* out : outputs) {
        size_t dot = rest.find(u'.');
        *out = mq::Wtol(rest.substr(0, dot));
        if (dot == std::u16string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
}

// Uses the 255-byte limit.
CString CCommonFunctions::MakeValidFileName(const CString& text, const CString& replacement) {
    return MakeValidFileName(text, replacement, 255);
}

// Three passes: bad characters are replaced, the text is cut to the longest prefix whose UTF-8
// form fits `maxUtf8Bytes` without splitting a surrogate pair, and a bare "." or ".." is renamed.
CString CCommonFunctions::MakeValidFileName(const CString& text, const CString& replacement, size_t maxUtf8Bytes) {
    // The replacement must not bring back what it replaces.
    std::u16string safeReplacement;
    // A replacement of "/_", for example, shrinks to "_".
    for (char16_t c : replacement.view())
        if (!IsBadFileNameChar(c)) safeReplacement += c;

    std::u16string cleaned;
    for (char16_t c : text.view()) {
        if (IsBadFileNameChar(c))
            cleaned += safeReplacement;
        else
            cleaned += c;
    }

    size_t bytes = 0;
    size_t i = 0;
    // With a limit of 5, "aé€" needs 1+2+3 bytes: the loop stops before "€" and keeps "aé", 3
    // bytes. A limit of 0 gives an empty name.
    while (i < cleaned.size()) {
        size_t units = 1;
        size_t n = Utf8LengthAt(cleaned, i, units);
        if (bytes + n > maxUtf8Bytes) break;
        bytes += n;
        i += units;
    }
    cleaned.resize(i);

    // Tested after the cut, since a cut can itself leave "." (".x" with a limit of 1).
    if (cleaned == u"." || cleaned == u"..") cleaned = u"-";
    return CString(std::move(cleaned));
}

// ---- Colours ----

CString CCommonFunctions::ColorToHtml(COLORREF color) {
    // Two lower-case hex digits per channel, red first: RGB(255, 0, 16) gives "#ff0010".
    return CString::Formatted(u"#%.2x%.2x%.2x", GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF CCommonFunctions::HtmlToColor(const CString& text) {
    if (text.IsEmpty()) return 0;
    std::u16string_view digits = text.view();
    if (digits.front() == u'#') digits.remove_prefix(1);
    // The digits are read as one hex number, so "#ff0010" is 0xFF0010, giving red 255, green 0,
    // blue 16; only its low 24 bits are used.
    const uint32_t value = static_cast<uint32_t>(mq::ParseLong(digits, 16));
    // 0xRRGGBB becomes a COLORREF with red in the low byte.
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// True whenever the text is non-empty; for empty text `value` is left unchanged.
bool CCommonFunctions::ParseHex(const CString& text, int32_t& value) {
    if (text.IsEmpty()) return false;
    value = mq::ParseLong(text.view(), 16);
    return true;
}

COLORREF CCommonFunctions::ParseDecimalColor(const CString& text) {
    if (text.IsEmpty()) return 0;
    // Unlike HtmlToColor, the number is taken as a COLORREF as it stands, with red in the low
    // byte; the mask keeps the three colour bytes.
    return static_cast<uint32_t>(mq::ParseLong(text.view(), 10)) & 0xFFFFFF;
}

// ---- Dates and times ----

CString CCommonFunctions::FormatCurrentTime(const CString& format) {
    // An empty format gives empty text rather than a formatted time.
    if (format.IsEmpty()) return CString();
    return COleDateTime(mq::clock::Now()).Format(format.GetString());
}

namespace {

// The form the program writes its own times in, "%m/%d/%Y %H:%M:%S" with every field at full
// width, read without the general parser (the scheduler reads several such texts per vigilet
// in every pass). False for anything else, which the general parser then reads.
bool ParseWrittenForm(std::u16string_view text, SYSTEMTIME& st) {
    // The shape "MM/DD/YYYY hh:mm:ss" is 19 characters with separators at 2, 5, 10, 13 and 16; any
    // other length or separator goes to the general parser.
    if (text.size() != 19 || text[2] != u'/' || text[5] != u'/' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':') {
        return false;
    }
    // Reads `width` digits at `at`. Any non-digit fails the whole parse, so a one-digit field
    // padded with a blank goes to the general parser.
    auto number = [&](std::size_t at, std::size_t width, int& value) {
        value = 0;
        for (std::size_t k = at; k < at + width; ++k) {
            if (text[k] < u'0' || text[k] > u'9') return false;
            value = value * 10 + (text[k] - u'0');
        }
        return true;
    };
    int month, day, year, hour, minute, second;
    if (!number(0, 2, month) || !number(3, 2, day) || !number(6, 4, year) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second)) {
        return false;
    }
    // Years before 1601 are refused, and the day is checked against DaysInMonth for that month and
    // year.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > mq::civil::DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    st = mq::civil::MakeSystemTime(year, month, day, hour, minute, second);
    return true;
}

}  // namespace

// Tries the fixed form first and COleDateTime's parser second. Empty text and every failure give
// an all-zero SYSTEMTIME, so a zero wYear marks failure.
SYSTEMTIME CCommonFunctions::ParseDateTime(const CString& text) {
    SYSTEMTIME st{};
    if (text.IsEmpty()) return st;
    if (ParseWrittenForm(text.view(), st)) return st;
    COleDateTime value;
    // An invalid status resets the result just as a failed parse does.
    if (!value.ParseDateTime(text) || value.GetStatus() != COleDateTime::valid) return SYSTEMTIME{};
    if (!value.GetAsSystemTime(st)) return SYSTEMTIME{};
    return st;
}

bool CCommonFunctions::StringToSystemTime(const CString& text, SYSTEMTIME& time) {
    if (text.IsEmpty()) return false;
    time = SYSTEMTIME{};
    WORD* fields[] = {&time.wMonth,  &time.wDay,    &time.wYear,        &time.wHour,
                      &time.wMinute, &time.wSecond, &time.wMilliseconds};
    const std::u16string_view s = text.view();
    size_t count = 0;
    size_t start = 0;
    // Running to i == size stores the last part, which has no separator after it.
    for (size_t i = 0; i <= s.size(); ++i) {
        const bool end = i == s.size();
        if (!end && s[i] != u'\\' && s[i] != u'/' && s[i] != u':' && s[i] != u' ' && s[i] != u'.') continue;
        if (count < std::size(fields)) *fields[count] = static_cast<WORD>(mq::Wtol(s.substr(start, i - start)));
        ++count;
        start = i + 1;
    }
    return true;
}

// ---- Paths and files ----

bool CCommonFunctions::FileExists(const CString& path) { return !path.IsEmpty() && mq::fs::Exists(Utf8(path)); }

CString CCommonFunctions::GetFileExtension(const CString& path) { return CString(ExtensionOf(path.view())); }

// Keeps the trailing "/": "a/b.txt" gives "a/"; a path without "/" gives empty text.
CString CCommonFunctions::GetFolderPath(const CString& path) {
    int slash = path.ReverseFind(u'/');
    return slash < 0 ? CString() : path.Left(slash + 1);
}

CString CCommonFunctions::GetFileNameFromPath(const CString& path, bool withoutExtension) {
    // With no "/", ReverseFind gives -1 and the whole path is the name.
    CString name = path.Mid(path.ReverseFind(u'/') + 1);
    // The last dot counts, so "a.tar.gz" without its extension is "a.tar".
    int dot = name.ReverseFind(u'.');
    if (withoutExtension && dot >= 0) name = name.Left(dot);
    return name;
}

bool CCommonFunctions::CreateDirectoryPath(const CString& path) {
    // More than 520 UTF-16 units is refused.
    if (path.IsEmpty() || path.GetLength() > 520) return false;
    int slash = path.ReverseFind(u'/');
    // Text without "/" has no folder part and is refused.
    if (slash < 0) return false;
    // Everything up to the last "/" is a folder; what follows it is a file name.
    std::string folder = StripTrailingSlashes(Utf8(path.Left(slash + 1)));
    // The root is only checked, never created, so a path like "/file" succeeds when "/" is a
    // folder.
    if (folder == "/") return mq::fs::IsDirectory(folder);
    return mq::fs::MakeDirectories(folder);
}

// Removes a file, a link or a whole folder tree once the target has a canonical path. The root,
// the home folder and any folder that holds the home folder are refused.
bool CCommonFunctions::DeletePath(const CString& path, HWND) {
    if (path.IsEmpty()) return false;
    // Without its trailing "/" a link to a folder is seen as the link, not as the folder.
    const std::string target = StripTrailingSlashes(Utf8(path));
    const mq::fs::EntryType type = mq::fs::Type(target, false);
    if (type == mq::fs::EntryType::None) return false;

    std::string canonical;
    // For a link only the parent is resolved, so the link itself is removed and not what it points
    // to: "/tmp/x" linking to "/home" becomes the real "/tmp" joined with "x".
    if (type == mq::fs::EntryType::Symlink) {
        std::string parent = mq::fs::ParentOf(target);
        if (parent.empty()) parent = ".";
        const std::string realParent = mq::fs::RealPath(parent);
        if (realParent.empty()) return false;
        canonical = mq::fs::Join(realParent, mq::fs::BaseName(target));
    } else {
        canonical = mq::fs::RealPath(target);
    }
    if (canonical.empty() || canonical == "/") return false;

    // Never the home folder, nor a folder that holds it.
    const std::string home = mq::fs::RealPath(mq::fs::HomeDirectory());
    // The added "/" stops a name prefix from counting: "/home/ab" does not hold "/home/abc". When
    // the home folder cannot be resolved, this check is skipped.
    if (!home.empty() && (canonical == home || home.compare(0, canonical.size() + 1, canonical + "/") == 0))
        return false;

    if (type == mq::fs::EntryType::Symlink) return mq::fs::RemoveFile(canonical);
    return mq::fs::RemoveTree(canonical);
}

bool CCommonFunctions::SaveTextToFile(const CString& path, const std::string& bytes) {
    return SaveBytesToFile(path, bytes.data(), bytes.size());
}

bool CCommonFunctions::SaveBytesToFile(const CString& path, const void* bytes, size_t length) {
    // A null pointer is accepted only with length 0, which writes an empty file.
    if (path.IsEmpty() || (!bytes && length > 0)) return false;
    // Any exception from the writer becomes false.
    try {
        return mq::fs::WriteFileAtomic(Utf8(path),
                                       std::string_view(static_cast<const char*>(bytes), bytes ? length : 0));
    } catch (...) {
        return false;
    }
}

bool CCommonFunctions::FindFiles(const CString& folder, std::list<CString>& files, const CString& extensions,
                                 DWORD flags, HWND, bool recursive, bool foldersOnly) {
    // Empty text and "*.*" both mean no filter. Other text is split at ";", so "txt;htm" gives the
    // entries "txt" and "htm".
    const bool filterOn = !extensions.IsEmpty() && extensions != u"*.*";
    std::vector<std::u16string> filter;
    if (filterOn) {
        std::u16string_view rest = extensions.view();
        for (;;) {
            size_t semicolon = rest.find(u';');
            filter.emplace_back(rest.substr(0, semicolon));
            if (semicolon == std::u16string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    // Only a non-recursive call clears the list; a recursive one adds to what the caller passed.
    if (!recursive) files.clear();
    if (folder.IsEmpty()) return false;
    if (!FindFilesIn(Utf8(folder), files, filter, filterOn, flags, recursive, foldersOnly)) return false;
    // A search that finds nothing returns false, as a folder that cannot be listed does.
    return !files.empty();
}

CString CCommonFunctions::GetFileVersion(const CString& path) {
    static const CString unknown(u"???");
    if (path.IsEmpty()) return unknown;
    const std::string file = Utf8(path);
    if (!mq::fs::IsRegularFile(file)) return unknown;
    // The program and its plug-ins carry the build's version; nothing else has one.
    const std::string real = mq::fs::RealPath(file);
    const std::string self = mq::fs::RealPath(mq::fs::ExecutablePath());
    const std::string name = mq::fs::BaseName(file);
    // The real path catches the executable under another name or through a link; the base names
    // match those files in any folder.
    if ((!real.empty() && real == self) || name == "QLMain" || name == "Tervane.so" || name == "Corlix.so" ||
        name == "Pellam.so")
        return CString(mq::kVersionText16);
    return unknown;
}

CString CCommonFunctions::FormatFilesInfo(const std::list<CString>& paths) {
    CString info;
    for (const CString& path : paths) {
        // Paths that do not exist are left out; a size that cannot be read shows as 0.
        if (!FileExists(path)) continue;
        uint64_t size = 0;
        if (!mq::fs::FileSize(Utf8(path), size)) size = 0;
        info.AppendFormat(u"\"%s\", ver %s, size %i bytes\r\n", path, GetFileVersion(path),
                          static_cast<long long>(size));
    }
    return info;
}

// ---- Shell and mail ----

bool CCommonFunctions::IsNavigableUrl(const CString& url) {
    // "about:blank" is refused only in that exact case, while "javascript:" is searched anywhere
    // after ASCII upper case is folded.
    if (url.IsEmpty() || url.Find(u"about:blank") >= 0) return false;
    CString lower(url);
    for (char16_t& c : lower.str())
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return lower.Find(u"javascript:") < 0;
}

// Trims the text, turns backslashes into "/", then lets libcurl's URL parser guess a missing
// scheme and percent-encode what needs it, and returns the composed URL. False for empty input or
// text the parser refuses; `url` is written only on success.
bool CCommonFunctions::NormalizeUrl(const CString& text, CString& url) {
    if (text.IsEmpty()) return false;
    CString trimmed(text);
    trimmed.Trim();
    std::u16string input = trimmed.str();
    SlashBackslashes(input);
    if (input.empty()) return false;
    // A mail address has no host part: the URL parser cannot compose it, and it needs no change.
    if (StartsWithNoCase(input, u"mailto:")) {
        url = CString(std::move(input));
        return true;
    }

    std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
    if (!handle) return false;
    const std::string bytes = mq::Utf16ToUtf8(input);
    const unsigned flags = CURLU_GUESS_SCHEME | CURLU_URLENCODE;
    CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, bytes.c_str(), flags);
    if (rc == CURLUE_UNSUPPORTED_SCHEME) {
        // A scheme the parser does not know: keep the rest and make it an HTTP address.
        rc = curl_url_set(handle.get(), CURLUPART_URL, bytes.c_str(), flags | CURLU_NON_SUPPORT_SCHEME);
        // The second parse kept the unknown scheme; replacing it yields an http URL with the same
        // host and path.
        if (rc == CURLUE_OK) rc = curl_url_set(handle.get(), CURLUPART_SCHEME, "http", 0);
    }
    if (rc != CURLUE_OK) return false;

    char* composed = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &composed, 0) != CURLUE_OK || !composed) return false;
    std::u16string result = mq::Utf8ToUtf16(composed);
    curl_free(composed);
    // Applied again to the composed form, so no backslash or "%5C" is left in the result.
    SlashBackslashes(result);
    url = CString(std::move(result));
    return true;
}

// Reads the process's own arguments, separated by NUL bytes, the program as started first; empty
// arguments are dropped, and the list is empty when the file cannot be read.
std::vector<CString> CCommonFunctions::GetCommandLineArgs() {
    std::vector<CString> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return args;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) args.push_back(Wide(std::string_view(all).substr(start, end - start)));
        start = end + 1;
    }
    return args;
}

// Opens only http, https and mailto addresses through xdg-open. A non-empty verb other than
// "open", or any parameters, make it refuse, and a leading "-" is refused so the text cannot be
// read as an option.
bool CCommonFunctions::ShellExecuteFile(const CString& file, const CString& verb, int, const CString& parameters, HWND,
                                        bool, bool, const CString&) {
    // Only web and mail addresses are opened: a local path could start a program or a desktop entry.
    if (file.IsEmpty() || file[0] == u'-') return false;
    if (!verb.IsEmpty() && !mq::EqualsNoCaseAscii(verb.view(), u"open")) return false;
    if (!parameters.IsEmpty()) return false;
    const std::u16string_view target = file.view();
    if (!StartsWithNoCase(target, u"http://") && !StartsWithNoCase(target, u"https://") &&
        !StartsWithNoCase(target, u"mailto:"))
        return false;
    // Started, not waited for: the opener may keep running as long as the browser does.
    return mq::process::Spawn({"xdg-open", Utf8(file)}, false);
}

// Starts a second copy of the running program, without arguments and without waiting.
bool CCommonFunctions::LaunchOwnExecutable() {
    const std::string self = mq::fs::ExecutablePath();
    if (self.empty()) return false;
    return mq::process::Spawn({self}, false);
}

// Builds an xdg-email command line and waits for it; true only when it exits with 0. Attachments
// are passed by their path (the pair's first text); the attachment names and the recipient name
// are not passed.
bool CCommonFunctions::SendMapiMail(const CMailMessage& message) {
    std::vector<std::string> argv{"xdg-email"};
    if (!message.m_strSubject.IsEmpty()) {
        argv.push_back("--subject");
        argv.push_back(Utf8(message.m_strSubject));
    }
    if (!message.m_strBody.IsEmpty()) {
        argv.push_back("--body");
        argv.push_back(Utf8(message.m_strBody));
    }
    if (message.m_pAttachments) {
        for (const CStringPair& attachment : *message.m_pAttachments) {
            if (attachment.m_strFirst.IsEmpty()) continue;
            // A path starting with "-" stops the whole mail rather than being left out.
            if (attachment.m_strFirst[0] == u'-') return false;
            argv.push_back("--attach");
            argv.push_back(Utf8(attachment.m_strFirst));
        }
    }
    if (!message.m_strRecipientAddress.IsEmpty()) {
        if (message.m_strRecipientAddress[0] == u'-') return false;
        // The address goes last, after the options.
        argv.push_back(Utf8(message.m_strRecipientAddress));
    }
    int exitCode = -1;
    // Our own options start with "-"; every text that came from elsewhere was checked above.
    if (!mq::process::Spawn(argv, true, &exitCode, true)) return false;
    return exitCode == 0;
}

// Joins the os-release name (or "Linux"), the word size guessed from the machine name and the
// kernel release into "<name>, 64-bit (kernel <release>)"; a failed uname gives empty text.
CString CCommonFunctions::GetOSVersionString() {
    struct utsname system {};
    if (uname(&system) != 0) return CString();
    std::string name = OsReleaseValue("PRETTY_NAME");
    if (name.empty()) name = "Linux";
    name += Is64BitMachine(system.machine) ? ", 64-bit" : ", 32-bit";
    name += " (kernel ";
    name += system.release;
    name += ")";
    return Wide(name);
}

// Records an existing path in `item`, made absolute against the working folder; a path that does
// not exist is refused.
bool CCommonFunctions::GetPidlFromPath(const CString& path, CShellItemId& item) {
    if (path.IsEmpty()) return false;
    std::string absolute = Utf8(path);
    if (!mq::fs::Exists(absolute)) return false;
    if (absolute[0] != '/') {
        // Room for 4096 bytes; a longer working folder makes getcwd fail and the call return
        // false.
        std::string cwd(4096, '\0');
        if (!getcwd(cwd.data(), cwd.size())) return false;
        // Cuts the buffer at the terminator getcwd wrote.
        cwd.resize(cwd.find('\0'));
        absolute = mq::fs::Join(cwd, absolute);
    }
    item.m_strPath = Wide(absolute);
    return true;
}

CString CCommonFunctions::GetPathFromPidl(const CShellItemId& item) { return item.m_strPath; }
