#include "TabOrder.h"

#include <cstddef>

namespace mq::vigilets {

int NextTabStop(const std::vector<bool>& usable, int current, bool forward) {
    const int count = static_cast<int>(usable.size());
    if (count == 0) return -1;
    // From outside the ring, Tab starts at the first stop and Shift+Tab at the last.
    int at = current >= 0 && current < count ? current : (forward ? -1 : count);
    for (int step = 0; step < count; ++step) {
        at = forward ? (at + 1) % count : (at - 1 + count) % count;
        if (usable[static_cast<std::size_t>(at)]) return at;
    }
    return -1;
}

}  // namespace mq::vigilets
