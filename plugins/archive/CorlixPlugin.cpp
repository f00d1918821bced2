// The Corlix plug-in's one export.
extern "C" __attribute__((visibility("default"))) void* GetPluginClass() { return nullptr; }
