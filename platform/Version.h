// The version text of My Quorrel that settings files, vigilet files and templates carry. The build
// gives it (MQ_VERSION_TEXT, the project's version); whatever writes or compares the version
// takes it from here.
#pragma once

namespace mq {

inline constexpr const char* kVersionText = MQ_VERSION_TEXT;
inline constexpr const char16_t* kVersionText16 = u"" MQ_VERSION_TEXT;

}  // namespace mq
