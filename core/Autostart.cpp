/*
 * Keeps the session autostart entry in step with a setting: Set writes the file built by
 * EntryText, which embeds ExecValue's two-layer quoting, or removes it, and turns every failure
 * into a message whose reason comes from errno.
 */
#include "Autostart.h"

#include "FileSystem.h"
#include "ProgramIcon.h"

#include <cerrno>
#include <cstring>

namespace mq::autostart {
namespace {

// Read right after a failed call; an errno of 0 gives "unknown error", which is why Set clears
// errno before each attempt.
std::string Reason() { return errno ? std::strerror(errno) : "unknown error"; }

// Escapes of a string value in a desktop entry file.
std::string StringEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string EntryPath() { return mq::fs::Join(mq::fs::Join(mq::fs::ConfigHome(), "autostart"), "my-quorrel.desktop"); }

// Quotes first, then string-escapes the whole quoted value: a\b becomes "a\\b", then "a\\\\b", and
// " /autorun" is appended after it.
std::string ExecValue(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return StringEscaped(quoted) + " /autorun";
}

std::string EntryText(const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=My Quorrel\nExec=" + ExecValue(program) +
           "\nIcon=" + kProgramIconName + "\nTerminal=false\n";
}

bool Set(bool on, const std::string& program, std::string& error) {
    const std::string path = EntryPath();
    errno = 0;
    if (!on) {
        if (mq::fs::Type(path, false) == mq::fs::EntryType::None) return true;
        if (mq::fs::RemoveFile(path)) return true;
        error = "The file " + path + " cannot be removed: " + Reason() + ".";
        return false;
    }
    const std::string folder = mq::fs::ParentOf(path);
    if (!mq::fs::IsDirectory(folder) && !mq::fs::MakeDirectories(folder)) {
        // A failed make that left errno at 0, with something other than a folder standing there,
        // is reported as ENOTDIR.
        if (errno == 0 && mq::fs::Exists(folder)) errno = ENOTDIR;
        error = "The file " + path + " cannot be written: " + Reason() + ".";
        return false;
    }
    // Cleared again so a stale code from the folder step cannot become the write's reason.
    errno = 0;
    if (!mq::fs::WriteFileAtomic(path, EntryText(program), 0644)) {
        error = "The file " + path + " cannot be written: " + Reason() + ".";
        return false;
    }
    return true;
}

}  // namespace mq::autostart
