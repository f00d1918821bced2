// The program's start with the desktop session (`RunAsWinStartup`): a desktop entry in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart, default ~/.config/autostart) that starts
// the program with "/autorun".
#pragma once

#include <string>

namespace mq::autostart {

// The entry's file: "<config home>/autostart/my-quorrel.desktop".
std::string EntryPath();
// The Exec value for `program`: the path quoted as desktop entry files ask (`"`,
// `` ` ``, `$` and `\` escaped inside the quotes, `%` doubled), then the file's string escaping
// (`\` doubled, control characters as escapes), followed by " /autorun".
std::string ExecValue(const std::string& program);
// The whole file: the program's name and icon, and the Exec line above.
std::string EntryText(const std::string& program);

// On: writes the entry (the folder made when missing, the file replaced whole). Off: removes the
// one file (nothing to do when it is not there). False with `error` naming the file and why.
bool Set(bool on, const std::string& program, std::string& error);

}  // namespace mq::autostart
