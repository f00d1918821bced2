// The pages of the program's own web site that the windows open. The addresses are the project's
// own; no third party's site is named here.
#pragma once

// The blog, as a string literal so that string-table texts can hold it.
#define MQ_BLOG_ADDRESS u"https://www.myquorrel.example/blog/"

inline constexpr const char16_t* kBlogAddress = MQ_BLOG_ADDRESS;

// The site with vigilet templates to download. Empty while the project has none: the windows
// keep their links to it hidden until it has an address.
inline constexpr const char16_t* kTemplatesAddress = u"";

// The home page and the contact page (the ribbon's two links).
#define MQ_HOME_ADDRESS u"https://www.myquorrel.example/"
#define MQ_CONTACT_ADDRESS u"https://www.myquorrel.example/contact/"
