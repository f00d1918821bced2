#include "CrashReport.h"

namespace {
CrashReportHook g_Hook = nullptr;
bool g_bFullDump = false;
}  // namespace

void InstallCrashReportFilter() {}
void RestoreCrashReportFilter() {}
void SetCrashReportHook(CrashReportHook hook) { g_Hook = hook; }
int ShowCrashDialog() { return 1; }
void SetFullDump(bool fullDump) { g_bFullDump = fullDump; }
