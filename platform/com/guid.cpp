/*
 * Formats a GUID in braced upper-case form: 38 characters plus the terminator, which fill the
 * 39-byte buffer.
 */
#include "com/guid.h"

#include <cstdio>

namespace zv::com {

std::string formatGuid(const GUID& guid) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                  guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

} // namespace zv::com
