// The names a shared library exports, as nm lists its defined dynamic symbols.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace capture::testing {

inline std::set<std::string> exportedNames(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        char address[64], kind[8], name[256];
        if (std::sscanf(line, "%63s %7s %255s", address, kind, name) == 3)
            names.insert(name);
    }
    return names;
}

} // namespace capture::testing
