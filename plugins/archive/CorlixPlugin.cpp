// The Corlix plug-in's one export and its single plug-in object.
#include "CorlixApp.h"

namespace {
CCorlixApp g_corlix;
}  // namespace

MQ_PLUGIN_EXPORT void* GetPluginClass() { return static_cast<CPluginBase*>(&g_corlix); }
