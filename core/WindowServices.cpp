/*
 * Keeps the installed services in one global and hands them on as window functions too.
 */
#include "WindowServices.h"

namespace {
IWindowServices* g_pServices = nullptr;
}

namespace mq {
void SetWindowServices(IWindowServices* services) {
    g_pServices = services;
    SetWindowFunctions(services);
}
IWindowServices* GetWindowServices() { return g_pServices; }
}  // namespace mq
