// A private home for the benchmarks of the program's windows: HOME and the XDG folders pointed at
// a new temporary folder, the program installed there with one plug-in, its program key written
// and its settings file; everything removed at exit.
#pragma once

#include "AppGlobal.h"
#include "FileSystem.h"
#include "Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mq::bench {

// Writes a file, making its folder; ends the program when that fails.
inline void WriteOrExit(const std::string& path, const std::string& text) {
    if (!mq::fs::MakeDirectories(mq::fs::ParentOf(path)) || !mq::fs::WriteFileChecked(path, text, 0755)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

struct CProgramHome {
    std::string root, home, install, data, documents;
};

// `library` is copied into "Modules" as `fileName` with module code `code`; `settings` are the
// settings file's Param lines.
inline CProgramHome MakeProgramHome(const char* prefix, const char* library, const std::string& fileName,
                                    const std::string& name, int code, const std::string& settings) {
    CProgramHome h;
    h.root = mq::fs::MakeTempDirectory(prefix);
    static std::string removed;
    removed = h.root;
    std::atexit([] { mq::fs::RemoveTree(removed); });
    h.home = h.root + "/home";
    h.install = h.root + "/install/";
    h.data = h.home + "/.local/share/My Quorrel/";
    h.documents = h.home + "/Documents/My Quorrel/";
    setenv("HOME", h.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h.home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h.home + "/.local/share").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    std::string bytes;
    mq::fs::ReadFile(library, bytes);
    WriteOrExit(h.install + "Modules/" + fileName, bytes);
    WriteOrExit(h.install + "Modules/config.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Config>\n  <Modules>\n    <Module filename=\"" +
                    fileName + "\" name=\"" + name +
                    "\" description=\"d\" ver=\"1.0\" release_date=\"01/01/2024\" code=\"" + std::to_string(code) +
                    "\" />\n  </Modules>\n</Config>\n");
    mq::registry::CreateKey(mq::registry::Root::CurrentUser, kProgramKey);
    mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Install Path", CString(h.install));
    mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Data Path", CString(h.data));
    WriteOrExit(h.data + "settings.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n    <AppSettingsItem "
                "ver=\"1.0.7.100\">\n" +
                    settings + "    </AppSettingsItem>\n</AppSettings>\n");
    return h;
}

}  // namespace mq::bench
