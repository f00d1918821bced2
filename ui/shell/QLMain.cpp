// QLMain until its window exists: start-up and clean-up of the application state.
#include "AppGlobal.h"

#include <cstdio>

int main() {
    CAppGlobal app;
    if (!app.Init()) {
        std::fprintf(stderr, "%s\n", kCantStartMessage);
        return 1;
    }
    app.Cleanup();
    return 0;
}
