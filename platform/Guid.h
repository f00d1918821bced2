#pragma once

#include "CString.h"

namespace mq {

// A new GUID in the registry form: upper case, in braces, 38 characters.
CString NewGuidString();

}  // namespace mq
