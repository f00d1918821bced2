/*
 * Formats a random UUID as 36 upper-case characters between braces.
 */
#include "Guid.h"

#include <uuid/uuid.h>

namespace mq {

CString NewGuidString() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return u"{" + CString(text) + u"}";
}

}  // namespace mq
