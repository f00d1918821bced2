// The program's icon, the project's own drawing: a page with a magnifying glass over it. The
// windows draw it through the toolkit; the desktop gets it as "my-quorrel" in the user's icon
// theme folder, which the desktop entries, the file types and the autostart entry name.
#pragma once

namespace mq {

inline constexpr char kProgramIconName[] = "my-quorrel";

inline constexpr char kProgramIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">)"
    R"(<path d="M8 2.5h22l10 10V45.5H8z" fill="#fff" stroke="#555753" stroke-width="2" stroke-linejoin="round"/>)"
    R"(<path d="M30 2.5v10h10" fill="#d3d7cf" stroke="#555753" stroke-width="2" stroke-linejoin="round"/>)"
    R"(<path d="M13 12h12M13 18h20M13 24h9" stroke="#888a85" stroke-width="2.5"/>)"
    R"(<circle cx="27" cy="30" r="9" fill="#d6e6f7" stroke="#204a87" stroke-width="3.5"/>)"
    R"(<path d="M23 30h8M27 26v8" stroke="#f57900" stroke-width="2.5" stroke-linecap="round"/>)"
    R"(<path d="M33.5 36.5l8 8" stroke="#204a87" stroke-width="5" stroke-linecap="round"/></svg>)";

}  // namespace mq
