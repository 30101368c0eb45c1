// Named character references.
#pragma once

#include <string_view>

namespace xmlref {

// Code point of a named reference (exact, case-sensitive name); 0 when the name is unknown.
int LookupNamedReference(std::string_view name);

} // namespace xmlref
