#include "SnapshotWriter.h"

#include "FileSystem.h"
#include "Text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char16_t* kDateFormat = u"%m/%d/%Y %H:%M:%S";
// Process flags of an archived page: absolute addresses, image addresses rewritten by the
// images mode and recorded for download, existing element ids kept. (The page's links are not
// collected: nothing here reads them, and collecting them changes nothing in the page.)
constexpr int32_t kArchiveProcessFlags = WPF_ABSOLUTE_URLS | WPF_LOCALIZE_IMAGES | WPF_RECORD_IMAGES | WPF_KEEP_MARKS;

// Why a run failed, besides the path and error text of a file.
constexpr const char16_t* kNothingToSaveText = u"No results were selected to save.";
constexpr const char16_t* kNoNameText = u"The vigilet has no name or no Id.";
constexpr const char16_t* kBadArchiveRootText =
    u"The archive folder (ResultArchivePath) \"%s\" is not an absolute path.";
constexpr const char16_t* kStoppedText = u"The snapshot was stopped.";
constexpr const char16_t* kNoFilesText = u"None of the selected results gives a page or text file to save.";
constexpr const char16_t* kBadFileNameText = u"The result file name \"%s\" cannot be used in the archive.";

std::string Utf8(const CString& text) { return CCommonFunctions::ToUtf8(text); }

// The parameter of lowest position with the id; null when there is none.
const CParamData* FindParamById(const CParamDataMap* params, int32_t id) {
    if (!params) return nullptr;
    for (const auto& [position, param] : *params)
        if (param.m_nId == id) return &param;
    return nullptr;
}

// "<path>: <the system's error text>" for the error number of a failed call.
CString PathError(const std::string& path, int error) {
    if (error == 0) error = EIO;
    return CCommonFunctions::FromUtf8(path) + u": " +
           CCommonFunctions::FromUtf8(std::error_code(error, std::generic_category()).message());
}

// Why a folder path could not be made: the part of it that is there but is not a folder, or
// else the system's error for the whole path.
CString MakeFoldersError(const std::string& path, int error) {
    for (std::string part = path; !part.empty() && part != "/"; part = mq::fs::ParentOf(part)) {
        const mq::fs::EntryType type = mq::fs::Type(part);
        if (type == mq::fs::EntryType::Directory) break;
        if (type != mq::fs::EntryType::None) return PathError(part, ENOTDIR);
    }
    return PathError(path, error);
}

// Keeps `text` in `slot` unless the slot already holds the first one.
void KeepFirst(CString* slot, const CString& text) {
    if (slot && slot->IsEmpty()) *slot = text;
}

// Opens `path` with `flags` and syncs it with `sync`: fsync for the file or folder itself,
// syncfs for the whole file system that holds it.
bool SyncOpened(const std::string& path, int flags, int (*sync)(int), CString* error) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        KeepFirst(error, PathError(path, errno));
        return false;
    }
    const bool synced = sync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) KeepFirst(error, PathError(path, synced ? errno : syncError));
    return closed && synced;
}

bool SyncPath(const std::string& path, int flags, CString* error = nullptr) {
    return SyncOpened(path, flags, ::fsync, error);
}

// Syncs every file and folder written so far on the file system that holds the folder `path`,
// in one wait for the disk.
bool SyncFileSystemOf(const std::string& path, CString* error) {
    return SyncOpened(path, O_DIRECTORY, ::syncfs, error);
}

// Writes a file of the run folder with checked I/O and syncs it, so that the folder renamed
// into place holds complete files. On failure `error` receives the path and why.
// Takes the next bytes of a file; false when they could not be written.
using TextSink = std::function<bool(std::string_view)>;

// When a file is synced: now, or at the end of the run, by the caller.
enum class Sync { Now, Later };

// Writes a file of the run folder as WriteRunFile does, its bytes handed to the sink in pieces
// by `produce`, so that a large file is never held whole.
bool WriteRunFileBy(const CString& path, const std::function<bool(const TextSink&)>& produce, CString* error,
                    Sync sync = Sync::Now) {
    const std::string file = Utf8(path);
    mq::fs::CheckedFileWriter out;
    const bool written = out.Open(file) && produce([&out](std::string_view bytes) { return out.Write(bytes); });
    if (!out.Close() || !written) {
        KeepFirst(error, PathError(file, errno));
        return false;
    }
    return sync == Sync::Later || SyncPath(file, 0, error);
}

bool WriteRunFile(const CString& path, std::string_view bytes, CString* error = nullptr, Sync sync = Sync::Now) {
    return WriteRunFileBy(
        path, [bytes](const TextSink& sink) { return sink(bytes); }, error, sync);
}

// A page or text file: the byte order mark and the UTF-8 text, no trailing NUL.
bool WriteTextFile(const CString& path, std::string_view utf8, CString* error) {
    return WriteRunFileBy(
        path, [utf8](const TextSink& sink) { return sink(kByteOrderMark) && sink(utf8); }, error);
}

// A result's value as UTF-8 text.
std::string ValueUtf8(const COleVariant& value) {
    return value.GetType() == VT_BSTR ? Utf8(value.GetText()) : Utf8(value.ToString());
}

// An owned file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }
    bool Valid() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// One clean file-name component: what MakeValidFileName leaves unchanged, not "." or "..".
bool IsPlainComponent(const CString& name) {
    if (name.IsEmpty() || name == u"." || name == u"..") return false;
    return CCommonFunctions::MakeValidFileName(name, CString(u"-")) == name;
}

CString WithoutBraces(CString text) {
    text.Remove(u'{');
    text.Remove(u'}');
    return text;
}

size_t Utf8Bytes(const CString& text) { return Utf8(text).size(); }

// ---- XML printing ----
// Printed here rather than through TinyXML's printer, which passes a "&#x" already in a value
// through unescaped and so would change the text on the way back.

// Element markup written as attribute values. The records of one page are stretches of one
// copy of the page, and the value of a stretch is the same stretch of the page's value (every
// byte is written on its own), so the page is written as a value once and each record's value
// is copied out of it.
class MarkupValues {
public:
    // The markup as a value: a stretch of the page's value, or for a record of its own, its
    // value written into `own`.
    std::string_view Value(const CElementMarkup& markup, std::string& own) {
        const std::string_view text = markup.Utf8();
        const std::shared_ptr<const std::string>& whole = markup.Whole();
        if (!whole || text.size() == whole->size()) {
            own.clear();
            mq::AppendXmlAttributeValue(own, text);
            return own;
        }
        if (whole != m_Page) WritePage(whole);
        const size_t from = ValueOffset(markup.Offset());
        return std::string_view(m_Value).substr(from, ValueOffset(markup.Offset() + text.size()) - from);
    }

private:
    static constexpr size_t kStride = 64;  // bytes of the page between two marks

    void WritePage(const std::shared_ptr<const std::string>& page) {
        m_Page = page;
        m_Value.clear();
        m_Marks.clear();
        const std::string_view text(*page);
        m_Marks.reserve(text.size() / kStride + 2);
        for (size_t at = 0; at < text.size(); at += kStride) {
            m_Marks.push_back(m_Value.size());
            mq::AppendXmlAttributeValue(m_Value, text.substr(at, kStride));
        }
        m_Marks.push_back(m_Value.size());
    }
    // Where the value of the page byte at `offset` (at most the page's size) starts.
    size_t ValueOffset(size_t offset) const {
        const size_t mark = offset / kStride;
        return m_Marks[mark] +
               mq::XmlAttributeValueSize(std::string_view(*m_Page).substr(mark * kStride, offset % kStride));
    }

    std::shared_ptr<const std::string> m_Page;
    std::string m_Value;          // the whole page as an attribute value
    std::vector<size_t> m_Marks;  // where the value of every kStride-th page byte starts
};

class XmlWriter {
public:
    XmlWriter() : m_out("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n") {}
    // A stretch of a document whose first element stands `depth` levels deep (no declaration).
    static XmlWriter Fragment(int depth) {
        XmlWriter fragment;
        fragment.m_out.clear();
        fragment.m_depth = depth;
        return fragment;
    }

    void Start(const char* name) {
        m_out.append(static_cast<size_t>(m_depth) * 4, ' ');
        m_out += '<';
        m_out += name;
    }
    void Attribute(const char* name, const CString& value) { mq::AppendXmlAttribute(m_out, name, value.view()); }
    void AttributeUtf8(const char* name, std::string_view value) { mq::AppendXmlAttribute(m_out, name, value); }
    // A text piece of a tags file: its text and the id of its element.
    void Piece(const CStringPair& piece) {
        Start("Value");
        Attribute("Value", piece.m_strFirst);
        Attribute("id", piece.m_strSecond);
        Empty();
    }
    // Bytes written as they are. A long run goes to the sink as it stands, after what was
    // written before it, instead of being copied first; false when the sink failed.
    bool Pass(std::string_view bytes, const TextSink& sink) {
        if (bytes.size() < kPassBytes) {
            m_out += bytes;
            return true;
        }
        const bool drained = m_out.empty() || sink(m_out);
        m_out.clear();
        return drained && sink(bytes);
    }
    int Depth() const { return m_depth; }
    size_t Size() const { return m_out.size(); }
    // An element's markup as an attribute; a long value goes to the sink as it stands. False
    // when the sink failed.
    bool Attribute(const char* name, const CElementMarkup& markup, MarkupValues& values, const TextSink& sink) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        const bool passed = Pass(values.Value(markup, m_scratch), sink);
        m_out += '"';
        return passed;
    }
    // Ends a start tag that has children.
    void Open() {
        m_out += ">\n";
        ++m_depth;
    }
    // Ends a start tag without children.
    void Empty() { m_out += " />\n"; }
    void Close(const char* name) {
        --m_depth;
        m_out.append(static_cast<size_t>(m_depth) * 4, ' ');
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }
    std::string Take() { return std::move(m_out); }
    // Hands what was written so far to the sink once it is `bytes` or more; false when the
    // sink failed.
    bool Drain(size_t bytes, const TextSink& sink) {
        if (m_out.size() < bytes) return true;
        const bool taken = sink(m_out);
        m_out.clear();
        return taken;
    }

private:
    static constexpr size_t kPassBytes = 64 * 1024;

    std::string m_out;
    std::string m_scratch;  // the value of a markup of its own
    int m_depth = 0;
};

// The lines of text pieces in a tags file. The pieces of one page's records are runs of a few
// shared lists (texts inside preformatted elements read alone come from a list of their own), and
// each record repeats those of the elements below it, so the lines of each list are written once
// and each record's lines are copied out of them.
class PieceLines {
public:
    // The lines of the pieces as the writer writes them at its depth; false when the sink failed.
    bool Write(XmlWriter& xml, const CElementTextPieces& pieces, const TextSink& sink) {
        const std::shared_ptr<const std::vector<CStringPair>>& list = pieces.SharedList();
        if (!list) {
            for (const CStringPair& piece : pieces) xml.Piece(piece);
            return true;
        }
        const Lines& lines = LinesOf(list, xml.Depth());
        const size_t first = pieces.FirstInList();
        const size_t from = lines.starts[first];
        return xml.Pass(std::string_view(lines.text).substr(from, lines.starts[first + pieces.size()] - from), sink);
    }

private:
    struct Lines {
        std::shared_ptr<const std::vector<CStringPair>> list;
        int depth = 0;
        std::string text;            // the lines of every piece of the list
        std::vector<size_t> starts;  // where the line of each piece starts, and the end
    };

    const Lines& LinesOf(const std::shared_ptr<const std::vector<CStringPair>>& list, int depth) {
        for (const Lines& lines : m_Lists)
            if (lines.list == list && lines.depth == depth) return lines;
        Lines& lines = m_Lists.emplace_back();
        lines.list = list;
        lines.depth = depth;
        lines.starts.reserve(list->size() + 1);
        XmlWriter fragment = XmlWriter::Fragment(depth);
        for (const CStringPair& piece : *list) {
            lines.starts.push_back(fragment.Size());
            fragment.Piece(piece);
        }
        lines.starts.push_back(fragment.Size());
        lines.text = fragment.Take();
        return lines;
    }

    std::deque<Lines> m_Lists;  // the lists met so far, in the order met
};

void WriteFileHeader(XmlWriter& xml, const CTaskRunResultData& result) {
    xml.Start("File");
    xml.Attribute("filename", result.m_strFileName);
    xml.Attribute("name", result.m_strName);
    xml.Attribute("elemname", result.m_strElementName);
}

void WriteChangeGroup(XmlWriter& xml, const char* name, const CChangeMap& changes) {
    xml.Start(name);
    if (changes.empty()) {
        xml.Empty();
        return;
    }
    xml.Open();
    for (const auto& [id, change] : changes) {
        xml.Start("Item");
        xml.Attribute("id", id);
        xml.Attribute("value", change.m_strFirst);
        xml.Attribute("tagname", change.m_strSecond);
        xml.Empty();
    }
    xml.Close(name);
}

// The tags file of the result, handed to the sink a piece at a time (every element's markup
// holds that of the elements below it, so the file is many times the page); false when the sink
// failed.
bool WriteTagsXml(const CTaskRunResultData& result, const TextSink& sink) {
    constexpr size_t kPieceBytes = 256 * 1024;
    XmlWriter xml;
    MarkupValues markup;
    PieceLines pieceLines;
    xml.Start("Items");
    xml.Open();
    WriteFileHeader(xml, result);
    bool anyItem = false;
    for (const auto& [id, tag] : result.m_Tags) {
        if (mq::archive::IsUnwrittenTagName(tag.m_strTagName)) continue;
        if (!anyItem) xml.Open();
        anyItem = true;
        xml.Start("Item");
        xml.Attribute("id", id);
        xml.Attribute("tagname", tag.m_strTagName);
        if (!xml.Attribute("html", tag.m_strMarkup, markup, sink)) return false;
        xml.Open();
        xml.Start("Values");
        if (tag.m_Pieces.empty()) {
            xml.Empty();
        } else {
            xml.Open();
            if (!pieceLines.Write(xml, tag.m_Pieces, sink)) return false;
            xml.Close("Values");
        }
        xml.Close("Item");
        if (!xml.Drain(kPieceBytes, sink)) return false;
    }
    if (anyItem)
        xml.Close("File");
    else
        xml.Empty();
    xml.Close("Items");
    return xml.Drain(0, sink);
}

// ---- Run folders ----

// The lock file inside a temporary run folder; its writer holds an exclusive flock on it.
constexpr const char* kLockFileName = ".corlix-lock";
constexpr size_t kTempSuffixLength = 16;

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    static const char kHex[] = "0123456789abcdef";
    uint64_t value = generator();
    std::string suffix;
    for (size_t i = 0; i < kTempSuffixLength; ++i, value >>= 4) suffix += kHex[value & 0xF];
    return suffix;
}

// A temporary folder is made under a name of its own, with its lock file, and only then given
// the writer's name: "<prefix>new-<digits>" while it is made.
constexpr std::string_view kMakingInfix = "new-";

// Whether `name` ends in exactly kTempSuffixLength lower-case hexadecimal digits after `start`.
bool IsHexSuffix(std::string_view name, size_t start) {
    return name.size() == start + kTempSuffixLength &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Exactly the names the writer gives its temporary folders: the prefix and 16 lower-case
// hexadecimal digits, or, while one is made, the prefix, "new-" and the digits. Only these are
// ever removed; readers skip every name with the prefix.
bool IsOwnTempFolderName(std::string_view name) {
    const std::string_view prefix = kCorlixTempPrefix;
    if (!mq::archive::IsTempFolderName(name)) return false;
    if (IsHexSuffix(name, prefix.size())) return true;
    return name.substr(prefix.size()).starts_with(kMakingInfix) &&
           IsHexSuffix(name, prefix.size() + kMakingInfix.size());
}

// When this library was loaded (the program's start): a temporary folder without a lock file
// that was last changed before then belongs to no writer that is still running.
const int64_t kLoadedAtNs = mq::fs::FileClockNow();

// A run's temporary folder and the lock that tells other writers it is in use.
struct TempRunFolder {
    std::string path;
    FileDescriptor lock;
};

// Makes a new, empty temporary folder in the vigilet folder with its lock file, locked. The
// folder is made under a name of its own and gets the writer's name only once its lock file is
// there and locked, so that a folder of the writer's name without a lock file is dead. Should a
// cleaner have taken the lock in between, that cleaner removes the folder and this run takes
// another one.
bool MakeTempRunFolder(const std::string& vigiletFolder, TempRunFolder& folder, CString& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = RandomSuffix();
        const std::string making = mq::fs::Join(vigiletFolder, kCorlixTempPrefix + std::string(kMakingInfix) + suffix);
        const std::string path = mq::fs::Join(vigiletFolder, kCorlixTempPrefix + suffix);
        if (::mkdir(making.c_str(), 0755) != 0) {
            if (errno == EEXIST) continue;
            error = PathError(making, errno);
            return false;
        }
        const std::string madeLock = mq::fs::Join(making, kLockFileName);
        FileDescriptor lock(
            ::open(madeLock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644));
        if (!lock.Valid()) {
            error = PathError(madeLock, errno);
            mq::fs::RemoveTree(making);
            return false;
        }
        int locked = -1;
        do {
            locked = ::flock(lock.Get(), LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno == EWOULDBLOCK) continue;
        if (!mq::fs::RenameNoReplace(making, path)) {
            const int renameError = errno;
            mq::fs::RemoveTree(making);
            // EEXIST: the name is taken; ENOENT: a cleaner took the lock before this run did and
            // removed the folder. Either way the run takes another folder.
            if (renameError == EEXIST || renameError == ENOENT) continue;
            error = PathError(path, renameError);
            return false;
        }
        const std::string lockPath = mq::fs::Join(path, kLockFileName);
        // A cleaner may have taken the lock before this run did, removed the folder and let the
        // lock go: the run then holds the lock of a file that is gone and takes another folder.
        // (A file system without flock keeps the folder from every cleaner but the day-old rule.)
        struct stat held {
        }, named{};
        if (::fstat(lock.Get(), &held) != 0 || held.st_nlink == 0 || ::lstat(lockPath.c_str(), &named) != 0 ||
            named.st_ino != held.st_ino || named.st_dev != held.st_dev)
            continue;
        folder.path = path;
        folder.lock = std::move(lock);
        return true;
    }
    error = PathError(vigiletFolder, EEXIST);
    return false;
}

// Whether the temporary folder `name` in the open vigilet folder belongs to no running writer:
// its lock file (a regular file, not a link) is free, and this call then holds it in `lock`;
// or it has no lock file and has not been touched for a day.
bool IsOrphanedTempFolder(int vigiletFd, const std::string& name, FileDescriptor& lock, struct stat& folderStat) {
    const FileDescriptor folder(::openat(vigiletFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid() || ::fstat(folder.Get(), &folderStat) != 0) return false;
    lock = FileDescriptor(
        ::openat(folder.Get(), kLockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!lock.Valid()) {
        if (errno != ENOENT) return false;
        const int64_t changed =
            static_cast<int64_t>(folderStat.st_mtim.tv_sec) * 1000000000 + folderStat.st_mtim.tv_nsec;
        return changed < kLoadedAtNs || ::time(nullptr) - folderStat.st_mtime > CSnapshotWriter::kStaleTempSeconds;
    }
    struct stat lockStat {};
    return ::fstat(lock.Get(), &lockStat) == 0 && S_ISREG(lockStat.st_mode) &&
           ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0;
}

// ---- Local images of stored pages ----

// An attribute value "images/<file name>" as the page processor writes a reference to a local
// image: the span from its opening quote to after its closing quote, and the file name.
struct LocalImageReference {
    size_t begin = 0;
    size_t end = 0;
    CString name;
};

// The value of an attribute as it reads: the references that an XML printer writes replaced.
std::string UnescapeAttribute(std::string_view value) {
    static const std::pair<std::string_view, char> kReferences[] = {{"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
                                                                    {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [reference, character] : kReferences) {
                if (value.substr(i, reference.size()) != reference) continue;
                out += character;
                i += reference.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += value[i++];
    }
    return out;
}

// The page's references to local images, in page order.
std::vector<LocalImageReference> FindLocalImageReferences(const std::string& page) {
    const std::string folder = Utf8(kImagesFolderName) + "/";
    const std::string marker = "=\"" + folder;
    std::vector<LocalImageReference> references;
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
        const size_t open = at + 1;
        const size_t close = page.find('"', open + 1);
        if (close == std::string::npos) break;
        const std::string value = UnescapeAttribute(std::string_view(page).substr(open + 1, close - open - 1));
        references.push_back({open, close + 1, CCommonFunctions::FromUtf8(value.substr(folder.size()))});
        at = close + 1;
    }
    return references;
}

// The images of one run's pages, stored in the run's images folder within the limits. Each
// image address is met once per run: the first page that refers to it decides its outcome.
class RunImages {
public:
    RunImages(const CString& runFolder, CWebPageProcessor& processor, const CSnapshotLimits& limits,
              CSnapshotReport& report, const std::atomic<bool>* stopFlag)
        : m_ImagesFolder(Utf8(runFolder + kImagesFolderName)), m_Processor(processor), m_Limits(limits),
          m_Report(report), m_pStopFlag(stopFlag) {}
    // An images folder that got no image is not left behind.
    ~RunImages() {
        if (m_bFolderMade) ::rmdir(m_ImagesFolder.c_str());
    }
    RunImages(const RunImages&) = delete;
    RunImages& operator=(const RunImages&) = delete;

    // Stores the images that the page, as the processor just wrote it, refers to locally, and
    // gives every reference to an image that is not stored its web address back. False when
    // the run is stopped.
    bool StorePageImages(std::string& page);
    // Syncs the images stored so far, and their folder. The images are written without waiting
    // for the disk, and synced together here, before the run folder is put in place: a page of
    // a thousand images costs one wait for the disk instead of a thousand. False, with the
    // path and the reason in `error`, when they cannot be synced.
    bool SyncStored(CString* error);

private:
    enum class Outcome { Stored, OverPageLimit, OverByteLimit, OverTimeBudget, NotDownloaded, NotWritten };
    struct Image {
        CString address;
        Outcome outcome = Outcome::Stored;
    };

    bool Stopped() const { return m_pStopFlag && m_pStopFlag->load(); }
    Outcome Store(const CString& name, const CString& address);
    void Count(Outcome outcome);
    CString DownloadFailure(const CString& address) const;

    const std::string m_ImagesFolder;
    CWebPageProcessor& m_Processor;
    const CSnapshotLimits& m_Limits;
    CSnapshotReport& m_Report;
    const std::atomic<bool>* m_pStopFlag;
    std::map<CString, Image> m_Images;  // by file name in the images folder
    bool m_bUnsynced = false;           // images were stored since the last sync
    bool m_bFolderMade = false;
    uint64_t m_nBytes = 0;
    bool m_bBytesSpent = false;
    std::chrono::steady_clock::duration m_TimeSpent{};
};

bool RunImages::StorePageImages(std::string& page) {
    const std::vector<LocalImageReference> references = FindLocalImageReferences(page);
    std::set<CString> onPage;  // this page's images, for its limit
    std::set<CString> local;   // the images whose references stay local
    for (const LocalImageReference& reference : references) {
        const auto resource = m_Processor.m_Resources.find(reference.name);
        if (resource == m_Processor.m_Resources.end() || !onPage.insert(reference.name).second) continue;
        const CString& address = resource->second.m_strSecond;
        const auto known = m_Images.find(reference.name);
        if (known != m_Images.end()) {
            // Another address under the same name keeps its own address.
            if (known->second.address == address && known->second.outcome == Outcome::Stored)
                local.insert(reference.name);
            continue;
        }
        if (!IsPlainComponent(reference.name)) continue;
        const Outcome outcome =
            onPage.size() > m_Limits.m_nMaxImagesPerPage ? Outcome::OverPageLimit : Store(reference.name, address);
        if (Stopped()) return false;
        m_Images.emplace(reference.name, Image{address, outcome});
        Count(outcome);
        if (outcome == Outcome::Stored) local.insert(reference.name);
    }

    if (local.size() == onPage.size()) return true;
    std::string out;
    out.reserve(page.size());
    size_t copied = 0;
    for (const LocalImageReference& reference : references) {
        const auto resource = m_Processor.m_Resources.find(reference.name);
        if (resource == m_Processor.m_Resources.end() || local.count(reference.name)) continue;
        out.append(page, copied, reference.begin - copied);
        std::string attribute;
        mq::AppendXmlAttribute(attribute, "", Utf8(resource->second.m_strSecond));
        out.append(attribute, 2, std::string::npos);  // without the leading ' ='
        copied = reference.end;
    }
    out.append(page, copied, std::string::npos);
    page = std::move(out);
    return true;
}

RunImages::Outcome RunImages::Store(const CString& name, const CString& address) {
    using namespace std::chrono;
    if (m_bBytesSpent) return Outcome::OverByteLimit;
    const long remaining =
        static_cast<long>(duration_cast<seconds>(seconds(m_Limits.m_nImageTimeBudgetSeconds) - m_TimeSpent).count());
    if (remaining < 1) return Outcome::OverTimeBudget;
    if (!m_bFolderMade) {
        if (!mq::fs::MakeDirectory(m_ImagesFolder)) {
            KeepFirst(&m_Report.m_strFirstWriteFailure, PathError(m_ImagesFolder, errno));
            return Outcome::NotWritten;
        }
        m_bFolderMade = true;
    }

    const long limit = m_Limits.m_nImageTimeLimitSeconds;
    m_Processor.SetTransferTimeLimit(limit > 0 ? std::min(limit, remaining) : remaining);
    std::string bytes;
    const auto start = steady_clock::now();
    const bool received = m_Processor.DownloadBytes(address, bytes);
    m_TimeSpent += steady_clock::now() - start;
    if (!received) {
        if (!Stopped()) KeepFirst(&m_Report.m_strFirstDownloadFailure, DownloadFailure(address));
        return Outcome::NotDownloaded;
    }
    if (bytes.size() > m_Limits.m_nMaxImageBytesPerRun - m_nBytes) {
        m_bBytesSpent = true;  // the later images are left out without a download
        return Outcome::OverByteLimit;
    }
    CString error;
    const std::string path = mq::fs::Join(m_ImagesFolder, Utf8(name));
    if (!WriteRunFile(CCommonFunctions::FromUtf8(path), bytes, &error, Sync::Later)) {
        KeepFirst(&m_Report.m_strFirstWriteFailure, error);
        mq::fs::RemoveFile(path);  // no part of it stays
        return Outcome::NotWritten;
    }
    m_bUnsynced = true;
    m_nBytes += bytes.size();
    return Outcome::Stored;
}

bool RunImages::SyncStored(CString* error) {
    if (!m_bUnsynced) return true;
    m_bUnsynced = false;
    return SyncFileSystemOf(m_ImagesFolder, error);
}

void RunImages::Count(Outcome outcome) {
    switch (outcome) {
        case Outcome::Stored: ++m_Report.m_nImagesStored; break;
        case Outcome::OverPageLimit: ++m_Report.m_nOverPageLimit; break;
        case Outcome::OverByteLimit: ++m_Report.m_nOverByteLimit; break;
        case Outcome::OverTimeBudget: ++m_Report.m_nOverTimeBudget; break;
        case Outcome::NotDownloaded: ++m_Report.m_nNotDownloaded; break;
        case Outcome::NotWritten: ++m_Report.m_nNotWritten; break;
    }
}

// "<address>: <why>", unless the client's message names the address itself.
CString RunImages::DownloadFailure(const CString& address) const {
    const CString why =
        m_Processor.m_strLastErrorText.IsEmpty() ? CString(u"nothing was received") : m_Processor.m_strLastErrorText;
    return why.Find(address) >= 0 ? why : address + u": " + why;
}

SYSTEMTIME NextStamp(const SYSTEMTIME& previous) {
    SYSTEMTIME now = mq::clock::Now();
    const uint64_t last = mq::civil::ToFileTime(previous);
    if (mq::civil::ToFileTime(now) <= last) now = mq::civil::FromFileTime(last + 10000);  // one millisecond on
    return now;
}

// Removes a run's temporary folder when the run does not get to put it in place (before its
// lock is let go, so no cleaner meets it half removed).
class TempFolderGuard {
public:
    explicit TempFolderGuard(std::string path) : m_path(std::move(path)) {}
    ~TempFolderGuard() {
        if (!m_path.empty()) mq::fs::RemoveTree(m_path);
    }
    void Release() { m_path.clear(); }

private:
    std::string m_path;
};

// The process tests of the end of the program stop a run at the moment its folder is put in
// place. With MQ_TEST_SNAPSHOT_GATE set to "<point>:<file>", a run that comes to `point`
// ("placing": the folder is complete and about to be put in place; "placed": it has just been
// put in place) makes <file> and waits there until the run is asked to stop, at most
// kTestGateSeconds. Without the variable nothing waits.
constexpr int kTestGateSeconds = 120;

void PassTestGate(std::string_view point, const std::atomic<bool>* stopFlag) {
    const char* gate = std::getenv("MQ_TEST_SNAPSHOT_GATE");
    if (!gate || !stopFlag) return;
    const std::string_view value(gate);
    if (value.size() <= point.size() || value.substr(0, point.size()) != point || value[point.size()] != ':') return;
    if (!mq::fs::WriteFileChecked(std::string(value.substr(point.size() + 1)), point)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kTestGateSeconds);
    while (!stopFlag->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names

CString CSnapshotWriter::MakeVigiletFolderName(const CString& name, const CString& id) {
    const CString dash(u"-");
    CString cleanName = CCommonFunctions::MakeValidFileName(WithoutBraces(name), dash, kMaxVigiletNameBytes);
    // No vigilet's folder is hidden, and none can pass for a temporary folder.
    if (!cleanName.IsEmpty() && cleanName[0] == u'.') cleanName.SetAt(0, u'-');
    const size_t used = Utf8Bytes(cleanName) + 3;  // " (" and ")"
    const size_t idBytes = used < kMaxComponentBytes ? kMaxComponentBytes - used : 0;
    const CString cleanId = CCommonFunctions::MakeValidFileName(WithoutBraces(id), dash, idBytes);
    return cleanName + u" (" + cleanId + u")";
}

CString CSnapshotWriter::MakeRunFolderName(const SYSTEMTIME& time) {
    return CString::Formatted(u"%.2i-%.2i-%.2i %.2i-%.2i-%.2i-%.2i", time.wMonth, time.wDay, time.wYear, time.wHour,
                              time.wMinute, time.wSecond, time.wMilliseconds);
}

CString CSnapshotWriter::MakeSnapshotFolderName(const CString& name, const CString& id, const SYSTEMTIME& time) {
    if (name.IsEmpty() || id.IsEmpty()) return CString();
    return MakeVigiletFolderName(name, id) + u'/' + MakeRunFolderName(time);
}

CString CSnapshotWriter::MakeInfoFileName(const CString& name) {
    return CCommonFunctions::MakeValidFileName(name, CString(u"-"), kMaxInfoNameBytes) + u"." + kInfoFileExtension;
}

bool CSnapshotWriter::IsAcceptedResultFileName(const CString& fileName) {
    if (!IsPlainComponent(fileName) || fileName == kImagesFolderName) return false;
    const int dot = fileName.ReverseFind(u'.');
    if (dot < 0) return true;
    const CString extension = fileName.Mid(dot + 1);
    for (const char16_t* own : {kInfoFileExtension, kTagsFileExtension, kChangesFileExtension})
        if (extension.CompareNoCase(own) == 0) return false;
    return true;
}

int32_t CSnapshotWriter::ImagesModeFromText(const CString& value, const CImageChoiceTexts& imageChoices) {
    if (value.CompareNoCase(imageChoices.m_strDownloadLocal) == 0) return WIM_LOCAL;
    if (value.CompareNoCase(imageChoices.m_strDownloadAlways) == 0) return WIM_ABSOLUTE;
    if (value.CompareNoCase(imageChoices.m_strRemove) == 0) return WIM_REMOVE;
    return WIM_KEEP;
}

// ---------------------------------------------------------------------------------------
// Documents

std::string CSnapshotWriter::BuildInfoXml(const CTaskRunResultInfo& info, const CSnapshotResults& results) {
    XmlWriter xml;
    xml.Start("TaskResult");
    xml.Attribute("date", COleDateTime(info.m_Date).Format(kDateFormat));
    xml.Attribute("gtid", info.m_strGtid);
    xml.Attribute("name", info.m_strName);
    xml.Attribute("success", info.m_strSuccess);
    xml.Attribute("shown", info.m_strShown);
    if (results.empty()) {
        xml.Empty();
        return xml.Take();
    }
    xml.Open();
    for (const CTaskRunResultData* result : results) {
        const CTaskRunResultData& r = *result;
        xml.Start("File");
        xml.Attribute("type", CTaskRunResultData::ResultTypeToName(r.m_nType));
        xml.Attribute("name", r.m_strName);
        xml.Attribute("param", r.m_strParam);
        xml.Attribute("elemname", r.m_strElementName);
        xml.Attribute("keywords", r.m_strKeywords);
        xml.Attribute("usekeywordshighlight", CCommonFunctions::BoolToYesNo(r.m_bUseKeywordsHighlight));
        xml.Attribute("ignorecharcase", CCommonFunctions::BoolToYesNo(r.m_bIgnoreCharCase));
        xml.Attribute("keywordshighlightcolor", CCommonFunctions::ColorToHtml(r.m_crKeywordsHighlight));
        xml.Attribute("newchangeshighlightcolor", CCommonFunctions::ColorToHtml(r.m_crNewChanges));
        xml.Attribute("removedchangeshighlightcolor", CCommonFunctions::ColorToHtml(r.m_crRemovedChanges));
        xml.Attribute("filename", r.m_strFileName);
        std::string shortText = Utf8(r.m_strShortText);
        for (size_t at = shortText.find("\r\n"); at != std::string::npos; at = shortText.find("\r\n", at))
            shortText.replace(at, 2, "{BREAK_LINE}");
        xml.AttributeUtf8("shorttext", shortText);
        xml.Attribute("success", r.m_strSuccess);
        xml.Attribute("shown", r.m_strShown);
        xml.Attribute("previousresult", r.m_strPreviousResult);
        xml.Empty();
    }
    xml.Close("TaskResult");
    return xml.Take();
}

std::string CSnapshotWriter::BuildTagsXml(const CTaskRunResultData& result) {
    std::string xml;
    WriteTagsXml(result, [&xml](std::string_view bytes) {
        xml += bytes;
        return true;
    });
    return xml;
}

std::string CSnapshotWriter::BuildChangesXml(const CTaskRunResultData& result) {
    XmlWriter xml;
    xml.Start("Changes");
    xml.Open();
    WriteFileHeader(xml, result);
    xml.Open();
    WriteChangeGroup(xml, "ChangesTexts", result.m_ChangesTexts);
    WriteChangeGroup(xml, "NewHtmls", result.m_NewHtmls);
    WriteChangeGroup(xml, "RemovedHtmls", result.m_RemovedHtmls);
    xml.Close("File");
    xml.Close("Changes");
    return xml.Take();
}

// ---------------------------------------------------------------------------------------
// Writing

void CSnapshotWriter::SetInfo(CTaskRunResultInfo& info, const SYSTEMTIME& time, const CString& id, const CString& name,
                              bool success, bool shown) {
    info.m_Date = time;
    info.m_strGtid = id;
    info.m_strName = name;
    info.m_bSuccess = success;
    info.m_strSuccess = CCommonFunctions::BoolToYesNo(success);
    info.m_bShown = shown;
    info.m_strShown = CCommonFunctions::BoolToYesNo(shown);
    info.m_strDate = COleDateTime(time).Format(info.m_strDateFormat);
}

bool CSnapshotWriter::WriteInfoFiles(const CString& infoPath, const CTaskRunResultInfo& info,
                                     const CSnapshotResults& results, CString* error) {
    const CString folder = CCommonFunctions::GetFolderPath(infoPath);
    if (folder.IsEmpty()) return false;
    const CString base = folder.Right(1) == u"/" ? folder : folder + u"/";
    // Tags and changes first: a description names a run whose files are all there.
    for (const CTaskRunResultData* result : results) {
        const CTaskRunResultData& r = *result;
        if (!IsAcceptedResultFileName(r.m_strFileName)) {
            KeepFirst(error, CString::Formatted(kBadFileNameText, r.m_strFileName));
            return false;
        }
        const CString resultPath = base + r.m_strFileName;
        if (!WriteRunFileBy(
                MakeResultSideFilePath(resultPath, kTagsFileExtension),
                [&r](const TextSink& sink) { return WriteTagsXml(r, sink); }, error) ||
            !WriteRunFile(MakeResultSideFilePath(resultPath, kChangesFileExtension), BuildChangesXml(r), error))
            return false;
    }
    return WriteRunFile(infoPath, BuildInfoXml(info, results), error);
}

bool CSnapshotWriter::SaveResultFiles(const CSnapshotResults& results, const CString& runFolder,
                                      CWebPageProcessor& processor, const CImageChoiceTexts& imageChoices,
                                      const std::atomic<bool>* stopFlag, bool& wroteFile, CSnapshotReport& report,
                                      const CSnapshotLimits& limits) {
    const auto stopped = [stopFlag] { return stopFlag && stopFlag->load(); };
    CString* error = &report.m_strError;
    wroteFile = false;
    if (runFolder.IsEmpty() || results.empty()) return true;
    const CString folder = runFolder.Right(1) == u"/" ? runFolder : runFolder + u"/";
    if (!mq::fs::MakeDirectories(Utf8(folder))) {
        KeepFirst(error, MakeFoldersError(Utf8(folder), errno));
        return false;
    }

    RunImages images(folder, processor, limits, report, stopFlag);
    for (const CTaskRunResultData* result : results) {
        if (stopped()) break;
        const CTaskRunResultData& r = *result;
        if (!IsAcceptedResultFileName(r.m_strFileName)) {
            KeepFirst(error, CString::Formatted(kBadFileNameText, r.m_strFileName));
            return false;
        }
        const CParamData* url = FindParamById(r.m_pItemParams, PARAM_ID_URL);
        const CParamData* name = FindParamById(r.m_pItemParams, PARAM_ID_NAME);
        if (!url || !name || url->m_strValue.IsEmpty() || name->m_strValue.IsEmpty()) continue;

        const CString target = folder + r.m_strFileName;

        if (r.m_nType == RESULT_TYPE_TEXT) {
            const std::string downloadedText = ValueUtf8(r.m_vtValue2);
            if (!WriteTextFile(target + u".original.txt", downloadedText, error) ||
                !WriteTextFile(target, downloadedText, error))
                return false;
            wroteFile = true;
            continue;
        }
        if (r.m_nType != RESULT_TYPE_HTML && r.m_nType != RESULT_TYPE_PAGEELEMENT) continue;

        // The downloaded copy is let go before the page is read: reading it takes many times its size.
        if (!WriteTextFile(target + u".original.html", ValueUtf8(r.m_vtValue2), error)) return false;

        const CParamData* pictures = FindParamById(r.m_pItemParams, PARAM_ID_CHANGE_PICTURE_TAGS);
        const int32_t mode = pictures ? ImagesModeFromText(pictures->m_strValue, imageChoices) : WIM_KEEP;
        processor.SetImagesFolder(mode, kImagesFolderName);
        // Relative addresses resolve against the site base address, else the page's own.
        const CParamData* siteBase = FindParamById(r.m_pItemParams, PARAM_ID_SITE_BASE_URL);
        processor.SetBaseUrl(siteBase && !siteBase->m_strValue.IsEmpty() ? siteBase->m_strValue : url->m_strValue);
        // This page's images only; addresses met in earlier pages are remembered by `images`.
        processor.m_Resources.clear();

        std::string page = ValueUtf8(r.m_vtValue);
        std::string out;
        if (!processor.Process(page, out, kArchiveProcessFlags)) continue;  // the downloaded copy stays
        // The images first: the page is written with a web address for each image not stored.
        if (mode == WIM_LOCAL && !images.StorePageImages(out)) break;
        if (!WriteTextFile(target, out, error)) return false;
        wroteFile = true;
    }
    if (stopped()) {
        KeepFirst(error, kStoppedText);
        return false;
    }
    return images.SyncStored(error);
}

int CSnapshotReport::ImagesLeftOut() const {
    return m_nOverPageLimit + m_nOverByteLimit + m_nOverTimeBudget + m_nNotDownloaded + m_nNotWritten;
}

CString CSnapshotReport::ImagesLeftOutText(const CSnapshotLimits& limits) const {
    const int leftOut = ImagesLeftOut();
    if (leftOut == 0) return CString();
    std::vector<CString> parts;
    if (m_nOverPageLimit > 0)
        parts.push_back(CString::Formatted(u"%i over the limit of %i images per page", m_nOverPageLimit,
                                           static_cast<int>(limits.m_nMaxImagesPerPage)));
    if (m_nOverByteLimit > 0) {
        const uint64_t mebibyte = 1024u * 1024u;
        const uint64_t bytes = limits.m_nMaxImageBytesPerRun;
        const std::string amount =
            bytes % mebibyte == 0 ? std::to_string(bytes / mebibyte) + " MiB" : std::to_string(bytes) + " bytes";
        parts.push_back(CString::Formatted(u"%i over the limit of %s of images per run", m_nOverByteLimit,
                                           CCommonFunctions::FromUtf8(amount)));
    }
    if (m_nOverTimeBudget > 0)
        parts.push_back(CString::Formatted(u"%i past the %i seconds that the images of a run may take",
                                           m_nOverTimeBudget, static_cast<int>(limits.m_nImageTimeBudgetSeconds)));
    if (m_nNotDownloaded > 0)
        parts.push_back(
            CString::Formatted(u"%i could not be downloaded (%s)", m_nNotDownloaded, m_strFirstDownloadFailure));
    if (m_nNotWritten > 0)
        parts.push_back(CString::Formatted(u"%i could not be stored (%s)", m_nNotWritten, m_strFirstWriteFailure));
    CString text = CString::Formatted(u"%i of %i images were not stored and keep their web addresses: ", leftOut,
                                      leftOut + m_nImagesStored);
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? CString(u"; ") : CString()) + parts[i];
    return text + u".";
}

void CSnapshotWriter::RemoveOrphanedTempFolders(const std::string& vigiletFolder) {
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(vigiletFolder, entries, IsOwnTempFolderName)) return;
    const FileDescriptor parent(::open(vigiletFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return;
    for (const auto& entry : entries) {
        if (entry.type != mq::fs::EntryType::Directory) continue;
        FileDescriptor lock;
        struct stat opened {};
        if (!IsOrphanedTempFolder(parent.Get(), entry.name, lock, opened)) continue;
        // Still the folder that was looked at, and removed while its lock is held.
        const std::string path = mq::fs::Join(vigiletFolder, entry.name);
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && S_ISDIR(now.st_mode) && now.st_dev == opened.st_dev &&
            now.st_ino == opened.st_ino)
            mq::fs::RemoveTree(path);
    }
}

void CSnapshotWriter::RemoveOrphanedTempFoldersOfArchive(const CString& archiveRoot) {
    if (archiveRoot.IsEmpty() || archiveRoot[0] != u'/') return;
    const std::string root = Utf8(archiveRoot);
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(root, entries)) return;
    for (const auto& entry : entries) {
        if (entry.type == mq::fs::EntryType::Directory) RemoveOrphanedTempFolders(mq::fs::Join(root, entry.name));
    }
}

bool CSnapshotWriter::CreateSnapshot(const CSnapshotSettings& settings, const CImageChoiceTexts& imageChoices,
                                     const CString& name, const CSourceResultList& results, const CString& id,
                                     CString& runFolder, const std::atomic<bool>* stopFlag, CSnapshotReport* report,
                                     const CSnapshotLimits& limits) {
    CSnapshotReport ownReport;
    CSnapshotReport& told = report ? *report : ownReport;
    CString& error = told.m_strError;
    const auto fail = [&error](const CString& why) {
        KeepFirst(&error, why);
        return false;
    };
    const auto stopped = [stopFlag] { return stopFlag && stopFlag->load(); };
    if (results.empty()) return fail(kNothingToSaveText);
    if (id.IsEmpty() || name.IsEmpty()) return fail(kNoNameText);
    CString root = settings.m_strArchiveRoot;
    if (root.IsEmpty() || root[0] != u'/') return fail(CString::Formatted(kBadArchiveRootText, root));
    if (root.Right(1) != u"/") root += u'/';

    SYSTEMTIME time = mq::clock::Now();
    const std::string vigiletFolder = Utf8(root + MakeVigiletFolderName(name, id));
    const CString infoName = MakeInfoFileName(name);
    if (stopped()) return fail(kStoppedText);

    // A real folder: a link in its place is not followed.
    const bool made = mq::fs::MakeDirectories(vigiletFolder);
    if (!made || mq::fs::Type(vigiletFolder, false) != mq::fs::EntryType::Directory)
        return fail(MakeFoldersError(vigiletFolder, made ? ENOTDIR : errno));
    RemoveOrphanedTempFolders(vigiletFolder);
    TempRunFolder temp;
    if (!MakeTempRunFolder(vigiletFolder, temp, error)) return false;
    TempFolderGuard guard(temp.path);  // destroyed before `temp` lets go of the lock
    const CString tempFolder = CCommonFunctions::FromUtf8(temp.path) + u"/";

    CWebPageProcessor processor;
    processor.SetProxy(settings.m_bUseProxy, settings.m_strProxyLogin, settings.m_strProxyPassword);
    processor.SetStopFlag(stopFlag);
    // The images of the run come over kept connections, not one connection each.
    processor.ReuseConnections();

    // The selected records are only read: they stay as their items hold them.
    CSnapshotResults selected;
    for (const CTaskRunResultData* r : results)
        if (r) selected.push_back(r);

    bool wroteFile = false;
    if (!SaveResultFiles(selected, tempFolder, processor, imageChoices, stopFlag, wroteFile, told, limits))
        return false;
    if (!wroteFile) return fail(kNoFilesText);

    CTaskRunResultInfo info;
    SetInfo(info, time, id, name, true, false);
    const CString infoPath = tempFolder + infoName;
    if (!WriteInfoFiles(infoPath, info, selected, &error)) return false;
    // The lock file goes before the folder is put in place; the lock itself is held until then.
    const std::string lockPath = mq::fs::Join(temp.path, kLockFileName);
    if (::unlink(lockPath.c_str()) != 0) return fail(PathError(lockPath, errno));
    if (!SyncPath(temp.path, O_DIRECTORY, &error)) return false;
    PassTestGate("placing", stopFlag);

    // Into place without replacing anything: a run folder of the same time stamp (another run
    // of the vigilet in the same millisecond) makes this run take the next free stamp.
    for (int attempt = 0;; ++attempt) {
        if (stopped()) return fail(kStoppedText);
        const std::string target = mq::fs::Join(vigiletFolder, Utf8(MakeRunFolderName(time)));
        if (attempt >= kMaxRenameAttempts) return fail(PathError(target, EEXIST));
        if (mq::fs::RenameNoReplace(temp.path, target)) {
            guard.Release();
            SyncPath(vigiletFolder, O_DIRECTORY);
            runFolder = CCommonFunctions::FromUtf8(target) + u"/";
            PassTestGate("placed", stopFlag);
            return true;
        }
        const int renameError = errno;
        if (mq::fs::Type(target, false) == mq::fs::EntryType::None) return fail(PathError(target, renameError));
        const SYSTEMTIME next = NextStamp(time);
        const bool dateTextChanges = COleDateTime(next).Format(kDateFormat) != COleDateTime(time).Format(kDateFormat);
        time = next;
        if (dateTextChanges) {
            SetInfo(info, time, id, name, true, false);
            if (!WriteRunFile(infoPath, BuildInfoXml(info, selected), &error)) return false;
        }
    }
}
