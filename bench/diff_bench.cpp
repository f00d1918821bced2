// Text-difference engine: line mode on two 1 MiB texts with 1% of lines changed,
// character mode on two 50 KiB texts with 2% of code units changed (no time budget),
// and two equal 1 MiB texts. Peak memory is reported as a counter (ru_maxrss).

#include "TextDiffEngine.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>

namespace {

// 1 << 20 is 1,048,576, and it is compared with QString sizes, so "1 MiB" here counts UTF-16 code
// units, not bytes.
constexpr int kMiB = 1 << 20;

// The word length is 2 plus 0 to 7, so 2 to 9 letters, each drawn by random() % 26 from the 26
// letters of the table.
QString randomWord(std::mt19937& random) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QString word;
    const int length = 2 + int(random() % 8);
    for (int i = 0; i < length; ++i) word += QLatin1Char(letters[random() % 26]);
    return word;
}

// Each line has 4 to 13 words joined by single blanks and ends in '\n', so joining lines with an
// empty separator keeps them as separate lines.
QString randomLine(std::mt19937& random) {
    QString line;
    const int words = 4 + int(random() % 10);
    for (int i = 0; i < words; ++i) {
        if (i) line += QLatin1Char(' ');
        line += randomWord(random);
    }
    return line + QLatin1Char('\n');
}

// Whole lines are added until the running total reaches length, so the result can overshoot by up
// to one line; a length of zero or less gives an empty list.
QStringList randomLines(std::mt19937& random, int length) {
    QStringList lines;
    int total = 0;
    while (total < length) {
        lines << randomLine(random);
        total += lines.back().size();
    }
    return lines;
}

// A fresh copy that shares no data with text.
QString deepCopy(const QString& text) { return QString(text.constData(), text.size()); }

// ru_maxrss is the process's high-water mark (in KiB on Linux, hence / 1024), so a later benchmark
// reports at least the peak reached by any earlier one.
void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_DiffLineMode1MiB(benchmark::State& state) {
    std::mt19937 random(1);
    const QStringList lines = randomLines(random, kMiB);
    QStringList changed = lines;
    // The changes are 1% of the line count at random indices; an index can be drawn twice, so
    // fewer distinct lines may differ.
    const int changes = lines.size() / 100;
    for (int i = 0; i < changes; ++i) changed[int(random() % changed.size())] = randomLine(random);
    const QString text1 = lines.join(QString());
    const QString text2 = changed.join(QString());

    const TextDiffEngine engine;  // time budget 1.0 s, dual threshold 32, as change detection uses
    size_t segments = 0;
    for (auto _ : state) {
        // Only the third argument differs from the character-mode benchmark: true here, false
        // there.
        EditList list = engine.diff_main(text1, text2, true);
        segments = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["lines"] = double(lines.size());
    state.counters["segments"] = double(segments);
    reportPeakMemory(state);
}

void BM_DiffCharacterMode50KiB(benchmark::State& state) {
    std::mt19937 random(2);
    // randomLines overshoots, so left() trims the text to exactly 51,200 code units.
    const QString text1 = randomLines(random, 50 * 1024).join(QString()).left(50 * 1024);
    QString text2 = text1;
    // 51,200 / 50 gives 1,024 replacements; the do-while makes each replacement differ from the
    // letter it overwrites, though one position can be hit twice.
    const int changes = text1.size() / 50;
    for (int i = 0; i < changes; ++i) {
        const int at = int(random() % text2.size());
        QChar letter;
        do letter = QLatin1Char(char('a' + random() % 26));
        while (letter == text2.at(at));
        text2[at] = letter;
    }

    TextDiffEngine engine;
    // A time budget of 0 is what the header calls no time budget for character mode, unlike the
    // default engine used by the other two benchmarks.
    engine.timeBudget = 0;
    size_t segments = 0;
    for (auto _ : state) {
        EditList list = engine.diff_main(text1, text2, false);
        segments = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["segments"] = double(segments);
    reportPeakMemory(state);
}

void BM_DiffEqual1MiB(benchmark::State& state) {
    std::mt19937 random(3);
    const QString text1 = randomLines(random, kMiB).join(QString());
    // deepCopy gives the second text its own buffer, so the engine compares two separate equal
    // texts rather than one shared QString.
    const QString text2 = deepCopy(text1);

    const TextDiffEngine engine;
    for (auto _ : state) {
        EditList list = engine.diff_main(text1, text2, true);
        benchmark::DoNotOptimize(list);
    }
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_DiffLineMode1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffCharacterMode50KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffEqual1MiB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
