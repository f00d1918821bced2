// The pages of the program's own web site that the windows open, its support mailbox and the
// program description the update check reads. The project has none of them yet: every address is
// empty, and what needs one stays out of the user's way (LookAndLinks.h says how). No third
// party's site is named here, and no placeholder that leads nowhere.
#pragma once

// The blog, as a string literal so that string-table texts can hold it.
#define MQ_BLOG_ADDRESS u""

inline constexpr const char16_t* kBlogAddress = MQ_BLOG_ADDRESS;

// The site with vigilet templates to download.
inline constexpr const char16_t* kTemplatesAddress = u"";

// The home page and the contact page (the ribbon's two links, the system page and the wizard).
#define MQ_HOME_ADDRESS u""
#define MQ_CONTACT_ADDRESS u""

inline constexpr const char16_t* kHomeAddress = MQ_HOME_ADDRESS;
inline constexpr const char16_t* kContactAddress = MQ_CONTACT_ADDRESS;
// Online help, under the blog.
inline constexpr const char16_t* kOnlineHelpAddress = u"";
// The updates page; the update question and the "Check updates" command add the running
// version to it as a query.
inline constexpr const char16_t* kUpdatesAddress = u"";
// The program description the update check reads (PAD format).
inline constexpr const char16_t* kProgramDescriptionAddress = u"";
// The support mailbox ("mailto:" link): "Send e-mail" and the bug report's recipient.
inline constexpr const char16_t* kSupportMailAddress = u"";

// The legal notice the system page shows.
inline constexpr const char16_t* kLegalNotice = u"Copyright (C) 2024 The My Quorrel developers";
