// The start wizard's pages and the program's logo, compiled into the resource table. The
// wizard fills the links' addresses and the logo's picture when a page completes; a link whose
// address the program does not have stays hidden.
#pragma once

#include <string_view>

namespace mq::ui {

// The welcome page: the logo, what the program does, and the maker's site.
inline constexpr std::string_view kWizardWelcomePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<style>
html, body { margin: 0; padding: 0; background: #ffffff; }
body { font-family: Verdana, Arial, sans-serif; font-size: small; color: #222222; padding: 16px 22px; }
#logo_img { float: left; display: block; border: 0; width: 96px; height: 96px; margin: 0 18px 8px 0; }
#logo_img:not([src]) { visibility: hidden; }
h1 { font-size: 20px; color: #2a4d7a; margin: 6px 0 10px 0; }
p { margin: 0 0 9px 0; line-height: 1.35; }
a { color: #2a5db0; }
.hidden { display: none; }
</style></head>
<body>
<img id="logo_img" alt="">
<h1>Welcome to My Quorrel!</h1>
<p>My Quorrel watches web pages for you. A <b>vigilet</b> downloads a page on its schedule, looks for your keywords
or for changes, and keeps a snapshot of the page whenever something new turns up.</p>
<p>The snapshots stay in an archive on your disk: the archive browser shows each of them with the new, changed and
removed texts marked, so you see at a glance what happened on the page.</p>
<p>The next pages set up your folders, your name as the author of new vigilets and the proxy server, and offer a few
demonstration vigilets to learn from.</p>
<p id="site_para" class="hidden">News, help and vigilet ideas: <a id="site_link" href="" target="_blank">the My Quorrel
web site</a>.</p>
</body></html>
)";

// Technical support: the maker's contact form, site, articles and news, and the support mail.
inline constexpr std::string_view kWizardSupportPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<style>
html, body { margin: 0; padding: 0; background: #ffffff; }
body { font-family: Verdana, Arial, sans-serif; font-size: small; color: #222222; padding: 12px 22px; }
#logo_img { float: right; width: 64px; height: 64px; margin: 0 0 8px 18px; }
h1 { font-size: 16px; color: #2a4d7a; margin: 4px 0 8px 0; }
p { margin: 0 0 6px 0; line-height: 1.35; }
ul { margin: 4px 0 0 0; padding-left: 20px; }
li { margin-bottom: 3px; }
a { color: #2a5db0; }
.hidden { display: none; }
</style></head>
<body>
<img id="logo_img" alt="">
<h1>Technical support</h1>
<p>Questions, ideas and reports of problems are welcome.</p>
<ul>
<li id="contact_item" class="hidden"><a id="contact_link" href="" target="_blank">Write to us through the contact form</a></li>
<li id="site_item" class="hidden"><a id="site_link" href="" target="_blank">The My Quorrel web site</a></li>
<li id="blog_item" class="hidden"><a id="blog_link" href="" target="_blank">Articles and news</a></li>
<li id="mail_item" class="hidden"><a id="mail_link" href="">Mail to the support</a></li>
</ul>
</body></html>
)";

// The program's logo: a watching eye on a page.
inline constexpr std::string_view kProgramLogo = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#4f7fbf"/><stop offset="1" stop-color="#2a4d7a"/></linearGradient></defs>
<rect x="6" y="6" width="116" height="116" rx="22" fill="url(#sky)"/>
<rect x="30" y="22" width="58" height="76" rx="5" fill="#ffffff" opacity="0.95"/>
<g stroke="#b9c9de" stroke-width="4" stroke-linecap="round">
<line x1="40" y1="38" x2="78" y2="38"/><line x1="40" y1="50" x2="72" y2="50"/><line x1="40" y1="62" x2="76" y2="62"/>
</g>
<path d="M44 86 Q70 60 96 86 Q70 112 44 86 Z" fill="#ffffff" stroke="#e08a2c" stroke-width="5"/>
<circle cx="70" cy="86" r="10" fill="#e08a2c"/><circle cx="70" cy="86" r="4" fill="#2a4d7a"/>
</svg>
)svg";

}  // namespace mq::ui
