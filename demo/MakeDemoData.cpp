// Makes "Demofiles.zip" at build time: the demonstration vigilets, the template and the two runs
// over the demo page, packed for the start wizard's installer.
//   MakeDemoData <system templates folder> <demo page> <changed demo page>
//                <web plug-in> <archive plug-in> <analysis plug-in> <output zip>
#include "DemoData.h"

#include "FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Fail(const std::string& text) {
    std::fprintf(stderr, "MakeDemoData: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) return Fail("usage: MakeDemoData TEMPLATES PAGE CHANGED_PAGE WEB ARCHIVE ANALYSIS OUTPUT.zip");
    // Nothing of the user who builds goes in: a home of its own, and no proxy for the local server.
    const std::string home = mq::fs::MakeTempDirectory("mq-demo-home");
    if (home.empty()) return Fail("cannot make a temporary folder");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) ::setenv(name, home.c_str(), 1);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::unsetenv(name);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);

    mq::demo::CDemoPages pages;
    if (!mq::fs::ReadFile(argv[2], pages.first) || !mq::fs::ReadFile(argv[3], pages.changed))
        return mq::fs::RemoveTree(home), Fail("cannot read the demo pages");
    const std::string stage = mq::fs::MakeTempDirectory("mq-demo-stage");
    std::string error;
    const bool made =
        !stage.empty() &&
        mq::demo::MakeDemoData(std::string(argv[1]) + "/", pages, {argv[4], argv[5], argv[6]}, stage + "/", error) &&
        mq::demo::ZipFolder(stage, argv[7], error);
    if (!stage.empty()) mq::fs::RemoveTree(stage);
    mq::fs::RemoveTree(home);
    return made ? 0 : Fail(error.empty() ? "cannot make the stage folder" : error);
}
