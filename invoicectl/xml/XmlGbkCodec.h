// Direct GBK <-> UTF-8 conversion by tables built once from the system converter. A text holding anything
// the tables do not cover (invalid sequences, characters without a double-byte code, code points beyond
// U+FFFF) is left to the converter: the functions then return false and the result is undefined.
#pragma once

#include <string>
#include <string_view>

namespace xml {

bool TryGbkToUtf8(std::string_view gbk, std::string& utf8);
bool TryUtf8ToGbk(std::string_view utf8, std::string& gbk);

} // namespace xml
