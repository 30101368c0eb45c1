// Failures of the report layer; what() is a message for the user.
#pragma once

#include <stdexcept>

namespace zv::report {

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zv::report
