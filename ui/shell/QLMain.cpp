#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "My Quorrel: not built yet\n");
    return 1;
}
