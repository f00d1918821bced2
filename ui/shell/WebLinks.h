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
#define MQ_CONTACT_ADDRESS u"https://www.myquorrel.example/contact.shtml"

inline constexpr const char16_t* kHomeAddress = MQ_HOME_ADDRESS;
inline constexpr const char16_t* kContactAddress = MQ_CONTACT_ADDRESS;
// Online help, under the blog.
inline constexpr const char16_t* kOnlineHelpAddress = u"https://www.myquorrel.example/blog/online-help/";
// The updates page; the update question and the "Check updates" command add the running
// version to it as a query.
inline constexpr const char16_t* kUpdatesAddress = u"https://www.myquorrel.example/updates.shtml";
// The program description the update check reads (PAD format). Empty: no update check runs.
inline constexpr const char16_t* kProgramDescriptionAddress = u"https://www.myquorrel.example/myquorrel_pad.xml";
// The support mailbox: "Send e-mail" and the bug report. Empty: the command is disabled and a
// bug report opens without a recipient.
inline constexpr const char16_t* kSupportMailAddress = u"mailto:support@myquorrel.example";

// The legal notice the system page shows, with the home page as the maker's address.
inline constexpr const char16_t* kLegalNotice = u"Copyright (C) 2024 The My Quorrel developers";
