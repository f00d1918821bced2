// The program's icon, the project's own drawing: a page watched through a lens. The
// windows draw it through the toolkit; the desktop gets it as "my-quorrel" in the user's icon
// theme folder, which the desktop entries, the file types and the autostart entry name.
#pragma once

namespace mq {

inline constexpr char kProgramIconName[] = "my-quorrel";

inline constexpr char kProgramIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="#204a87"/>)"
    R"(<path d="M3 2.5h6l2.5 2.5v8.5H3z" fill="#fff"/><path d="M4.5 6h4M4.5 8h3" stroke="#729fcf"/>)"
    R"(<circle cx="9.5" cy="9.5" r="2.8" fill="none" stroke="#f57900" stroke-width="1.6"/>)"
    R"(<path d="M11.5 11.5l2.5 2.5" stroke="#f57900" stroke-width="2" stroke-linecap="round"/></svg>)";

}  // namespace mq
