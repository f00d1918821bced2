// The Tervane library's single plug-in object and its one export.
#include "TervaneApp.h"

namespace {
CTervaneApp g_TervaneApp;
}  // namespace

MQ_PLUGIN_EXPORT void* GetPluginClass() { return static_cast<CPluginBase*>(&g_TervaneApp); }
