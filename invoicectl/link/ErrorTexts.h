// The texts of the failure codes, as GetErrInf reports them.
#pragma once

#include <string>

namespace invoice {

// GBK text of the code; "其他错误" for a code without a text of its own.
std::string errorText(int code);

} // namespace invoice
