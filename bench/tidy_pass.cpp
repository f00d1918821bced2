// The cost of reading pages once with bare libtidy, the yardstick of bench/whole_check.py: each
// file named on the command line is parsed, cleaned and saved once, in this process, with the
// options the program's own documents use. Prints the CPU time (user+system) of those passes, the
// bytes read and the process's peak resident memory.
//
// Usage: tidy_pass FILE...
#include "bare_tidy.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool ReadFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tidy_pass FILE...\n");
        return 2;
    }
    double cpu = 0;
    size_t bytes = 0, saved = 0;
    std::string page;
    for (int i = 1; i < argc; ++i) {
        if (!ReadFile(argv[i], page)) {
            std::fprintf(stderr, "tidy_pass: cannot read %s\n", argv[i]);
            return 1;
        }
        const double before = CpuSeconds();
        size_t pageSaved = 0;
        bench::BareTidy(page, &pageSaved);
        saved += pageSaved;
        cpu += CpuSeconds() - before;
        bytes += page.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cpu %.4f bytes %zu saved %zu peak_kib %ld\n", cpu, bytes, saved, usage.ru_maxrss);
    return 0;
}
