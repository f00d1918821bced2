// A snapshot archive of 10,000 run folders on disk for the benchmarks that read it at start-up:
// 100 vigilets with 100 runs each; every run holds a description with two results and the page,
// copy, tags and changes files of both.
#pragma once

#include "FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mq::bench {

// 100 vigilets of 100 runs give the 10,000 run folders; archive_load_bench.cpp takes both counts
// for its own.
inline constexpr int kArchiveVigilets = 100;
inline constexpr int kArchiveRunsPerVigilet = 100;

// Ends the program with status 1 when the write fails, so no benchmark runs over an archive with
// files missing.
inline void WriteArchiveFile(const std::string& path, const std::string& text) {
    if (!mq::fs::WriteFileChecked(path, text)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Pads one-digit values with a leading zero: 7 gives "07", while 12 stays "12".
inline std::string TwoDigits(int n) {
    std::string text = std::to_string(n);
    if (n < 10) text.insert(0, 1, '0');
    return text;
}

inline std::string ArchiveInfoXml(int vigilet, int run, const std::string& date) {
    const std::string name = "Vigilet " + std::to_string(vigilet);
    // The last group is 100000000000 plus the vigilet number, twelve digits long: vigilet 7 gives
    // 100000000007.
    const std::string gtid = "{6F9619FF-8B86-D011-B42D-" + std::to_string(100000000000 + vigilet) + "}";
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskResult date=\"" + date +
                      "\" gtid=\"" + gtid + "\" name=\"" + name + "\" success=\"yes\" shown=\"no\">\n";
    const char* files[] = {"page.html", "price.html"};
    // There are two File entries. The first is of type Html, is named after the vigilet and names
    // page.html. The second is a PageElement named Price; it names price.html and has " Price"
    // after its address.
    for (int i = 0; i < 2; ++i) {
        xml += std::string("    <File type=\"") + (i ? "PageElement" : "Html") + "\" name=\"" + (i ? "Price" : name) +
               "\" param=\"http://www.example.org/news/" + std::to_string(vigilet) + (i ? " Price" : "") +
               "\" elemname=\"" + (i ? "Price" : "") +
               "\" keywords=\"\" usekeywordshighlight=\"no\" ignorecharcase=\"no\" keywordshighlightcolor=\"#000000\" "
               "newchangeshighlightcolor=\"#000000\" removedchangeshighlightcolor=\"#000000\" filename=\"" +
               files[i] + "\" shorttext=\"Run " + std::to_string(run) +
               " of the news page{BREAK_LINE}with a short text of a few words as the page processor leaves it\" "
               "success=\"yes\" shown=\"no\" previousresult=\"\" />\n";
    }
    return xml + "</TaskResult>\n";
}

// Writes the archive into the folder `root` (which exists); ends the program when a file cannot
// be written.
inline void WriteArchiveOnDisk(const std::string& root) {
    for (int v = 0; v < kArchiveVigilets; ++v) {
        const std::string vigilet = root + "/Vigilet " + std::to_string(v) + " (6F9619FF-" + std::to_string(v) + ")";
        mq::fs::MakeDirectory(vigilet);
        for (int r = 0; r < kArchiveRunsPerVigilet; ++r) {
            // Each field comes from the run number alone. Run 13 gives month 2, day 14 and 13:13,
            // so the folder is "02-14-2010 13-13-00-13" and the date is "02/14/2010 13:13:00". The
            // trailing two digits are the run number itself, since r stays below 100, so all 100
            // folder names of a vigilet differ.
            const int month = 1 + r % 12, day = 1 + r % 28, hour = r % 24, minute = r % 60;
            const std::string folder = vigilet + "/" + TwoDigits(month) + "-" + TwoDigits(day) + "-2010 " +
                                       TwoDigits(hour) + "-" + TwoDigits(minute) + "-00-" + TwoDigits(r % 100);
            mq::fs::MakeDirectory(folder);
            const std::string date =
                TwoDigits(month) + "/" + TwoDigits(day) + "/2010 " + TwoDigits(hour) + ":" + TwoDigits(minute) + ":00";
            // The description file is named after the vigilet, and its date attribute matches the
            // folder name.
            WriteArchiveFile(folder + "/Vigilet " + std::to_string(v) + ".ql_info", ArchiveInfoXml(v, r, date));
            // Both stems match the file names listed in the description, and each stem gets four
            // files, so every run folder holds nine files.
            for (const char* stem : {"page", "price"}) {
                const std::string base = folder + "/" + stem;
                WriteArchiveFile(base + ".html", "\xEF\xBB\xBF<p>page</p>");
                WriteArchiveFile(base + ".html.original.html", "\xEF\xBB\xBF<p>page</p>");
                WriteArchiveFile(base + ".ql_tags", "<Items><File/></Items>");
                WriteArchiveFile(base + ".ql_changes", "<Changes><File/></Changes>");
            }
        }
    }
}

}  // namespace mq::bench
