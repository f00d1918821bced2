// Where Tab and Shift+Tab take the keyboard in the editor's dialogs: round a fixed ring of stops,
// past those that cannot take it now (hidden or disabled).
#pragma once

#include <vector>

namespace mq::vigilets {

// The stop Tab (`forward`) or Shift+Tab goes to from the stop `current` (-1: none of them holds
// the keyboard) among stops of which `usable` says which can take the keyboard now; -1 when none
// can.
int NextTabStop(const std::vector<bool>& usable, int current, bool forward);

}  // namespace mq::vigilets
