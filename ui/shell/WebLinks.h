// The pages of the program's own web site that the windows open. The addresses are the project's
// own; no third party's site is named here.
#pragma once

// The blog, as a string literal so that string-table texts can hold it.
#define MQ_BLOG_ADDRESS u"https://www.myquorrel.example/blog/"

inline constexpr const char16_t* kBlogAddress = MQ_BLOG_ADDRESS;
// The home page and the contact page (the ribbon's two links).
#define MQ_HOME_ADDRESS u"https://www.myquorrel.example/"
#define MQ_CONTACT_ADDRESS u"https://www.myquorrel.example/contact/"
