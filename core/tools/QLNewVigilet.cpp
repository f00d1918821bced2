// QLNewVigilet: makes a vigilet for a web address from the system template, writes it into the
// user's vigilets folder and adds it to the vigilet list, so that QLMain runs it at its next
// start. It holds QLMain's single-instance lock while it works and refuses while QLMain runs,
// because QLMain writes the vigilet list when it ends.
#include "VigiletFactory.h"

#include "FileSystem.h"
#include "InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The elements file may hold at most 16 << 20 = 16 × 1,048,576 = 16,777,216 bytes.
constexpr uint64_t kMaxElementsFileBytes = 16ull << 20;

void PrintUsage(FILE* out) {
    std::fputs(
        "Usage: QLNewVigilet [--name NAME] [--repeat PERIOD] [--elements FILE] URL\n"
        "Makes a vigilet that downloads URL (http or https), keeps a snapshot of the page on its\n"
        "first run and a new one whenever the page's text changes, and adds it to your vigilet list.\n"
        "  --name NAME       the vigilet's name (default: the address)\n"
        "  --repeat PERIOD   how often it runs, one of the repeat periods, e.g. \"Once only\" (default),\n"
        "                    \"Each 10 minutes\", \"Each hour\", \"Every day\"; the first run of a repeating\n"
        "                    vigilet comes one period after it was made\n"
        "  --elements FILE   a MonitoringItems document: watch only these page elements\n"
        "Close My Quorrel (QLMain) first; it runs the new vigilet at its next start.\n",
        out);
}

// Prints the message to stderr and returns 1, so main can end with `return Fail(...)`. Exit code 1
// marks a failure after the arguments were accepted; 2 marks a usage error.
int Fail(const CString& message) {
    std::fprintf(stderr, "QLNewVigilet: %s\n", message.ToUtf8().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CNewVigiletRequest request;
    std::string url, elementsFile;
    // An option given as the last argument has no value, so it falls through to the usage error.
    // Any other argument that starts with '-' does the same, as do an empty argument and a second
    // address.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        } else if (arg == "--name" && hasValue) {
            request.m_strName = CString::FromUtf8(argv[++i]);
        } else if (arg == "--repeat" && hasValue) {
            request.m_strRepeatPeriod = CString::FromUtf8(argv[++i]);
        } else if (arg == "--elements" && hasValue) {
            elementsFile = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && url.empty()) {
            url = arg;
        } else {
            PrintUsage(stderr);
            return 2;
        }
    }
    if (url.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    request.m_strUrl = CString::FromUtf8(url);
    if (!elementsFile.empty()) {
        std::string bytes;
        const CString named = u"Can't read the page elements file " + CString::FromUtf8(elementsFile) + u": ";
        if (!mq::fs::IsRegularFile(elementsFile)) return Fail(named + u"it is not a regular file.");
        // errno is cleared first, so a refusal that leaves it at 0 is reported as an oversized
        // file and not as a system error.
        errno = 0;
        if (!mq::fs::ReadFile(elementsFile, bytes, kMaxElementsFileBytes))
            return Fail(named + (errno ? CString::FromUtf8(std::strerror(errno)) : CString(u"it is too large.")));
        request.m_Elements = CString::FromUtf8(bytes);
    }

    CUserFolders folders;
    CString error;
    // The folders must be known before the lock can be taken, because the lock lives in the data
    // folder.
    if (!CVigiletFactory::FindUserFolders(folders, error)) return Fail(error);

    // QLMain writes the vigilet list when it ends: it must not run while the list is changed.
    mq::CInstanceLock lock;
    // On success the lock object stays alive to the end of main, so the list is written while it
    // is held. The outcome HeldElsewhere means QLMain (or another holder) has it.
    switch (lock.TryAcquire(folders.m_strDataFolder.ToUtf8())) {
        case mq::CInstanceLock::Taken: break;
        case mq::CInstanceLock::HeldElsewhere:
            return Fail(u"My Quorrel is running. Close it first: it writes the vigilet list when it ends.");
        case mq::CInstanceLock::Unusable:
            return Fail(u"Can't use the lock file " + CString::FromUtf8(lock.Path()) + u": " +
                        CString::FromUtf8(std::strerror(lock.Error())));
    }
    // The folder is created only after the lock is held and before the factory needs it as the
    // vigilet file's destination.
    if (!mq::fs::MakeDirectories(folders.m_strVigiletsFolder.ToUtf8()))
        return Fail(u"Can't create the vigilets folder " + folders.m_strVigiletsFolder + u": " +
                    CString::FromUtf8(std::strerror(errno)));

    // The request carries the user's folders and author name, so the factory itself reads no
    // settings.
    request.m_strAuthor = folders.m_strAuthorName;
    request.m_strSystemTemplatesFolder = folders.m_strSystemTemplatesFolder;
    request.m_strVigiletsFolder = folders.m_strVigiletsFolder;
    request.m_strSnapshotsFolder = folders.m_strSnapshotsFolder;

    CNewVigilet vigilet;
    // CreateVigiletFromUrl builds the vigilet in memory only. SaveNewVigilet then writes the
    // vigilet file and adds the entry to the list, so the two calls must run in this order.
    if (!CVigiletFactory::CreateVigiletFromUrl(request, mq::clock::Now(), vigilet, error)) return Fail(error);
    if (!CVigiletFactory::SaveNewVigilet(vigilet, folders.m_strVigiletListPath, error)) return Fail(error);

    std::printf("Vigilet:   %s\nId:        %s\nFile:      %s\nNext run:  %s\nSnapshots: %s\n",
                vigilet.m_Entry.m_strName.ToUtf8().c_str(), vigilet.m_strId.ToUtf8().c_str(),
                vigilet.m_strPath.ToUtf8().c_str(), vigilet.m_Entry.m_strNextRun.ToUtf8().c_str(),
                folders.m_strSnapshotsFolder.ToUtf8().c_str());
    return 0;
}
