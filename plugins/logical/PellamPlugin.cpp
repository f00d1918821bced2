// The Pellam library's single plug-in object and its one export.
#include "PellamApp.h"

namespace {
CPellamApp thePellamApp;
}  // namespace

MQ_PLUGIN_EXPORT void* GetPluginClass() { return static_cast<CPluginBase*>(&thePellamApp); }
