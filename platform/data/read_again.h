#pragma once

#include <exception>
#include <utility>

namespace zv::data {

// Runs `write`; when it fails, runs `readAgain` (so that the window shows what is stored) and passes
// the write's error on, also when the read fails as well (on a lost connection it does): the user is
// to be told of the write.
template <class Write, class ReadAgain>
decltype(auto) readAgainOnFailure(Write&& write, ReadAgain&& readAgain) {
    try {
        return std::forward<Write>(write)();
    } catch (...) {
        try {
            std::forward<ReadAgain>(readAgain)();
        } catch (const std::exception&) {
        }
        throw;
    }
}

} // namespace zv::data
