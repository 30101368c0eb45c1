// The claim of one tax software stand-in to answer on an exchange block: an exclusive lock on a file
// beside the namespace's message sockets. The kernel drops the lock when its holder ends or dies, so
// a block whose claim is free has no living answerer, whatever its thread id says.
#pragma once

#include <string_view>

namespace taxsim {

class AnswererClaim {
public:
    // Takes the claim on the block of that name; throws std::runtime_error when another holds it or
    // the lock cannot be had.
    explicit AnswererClaim(std::string_view blockName);
    ~AnswererClaim();
    AnswererClaim(const AnswererClaim&) = delete;
    AnswererClaim& operator=(const AnswererClaim&) = delete;

private:
    int fd_ = -1;
};

} // namespace taxsim
