// Registers and unregisters in-process servers, and shows what the registry of classes holds.
//   comreg register <library>      calls the library's DllRegisterServer
//   comreg unregister <library>    calls its DllUnregisterServer
//   comreg show <ProgID|{CLSID}>   prints the class and its server library
#include "com/class_registry.h"
#include "com/creation.h"

#include <cstdio>
#include <string>

using namespace zv::com;

namespace {

// Exit status 2 marks wrong usage.
int usage() {
    std::fprintf(stderr,
                 "usage: comreg register|unregister <library>\n       comreg show <ProgID|{CLSID}>\n");
    return 2;
}

// Prints success on stdout and returns 0; a failure goes to stderr with the HRESULT in hex and
// returns 1.
int report(HRESULT hr, const char* what, const char* library) {
    if (SUCCEEDED(hr)) {
        std::printf("%s %s\n", what, library);
        return 0;
    }
    std::fprintf(stderr, "comreg: %s failed for %s (0x%08X)\n", what, library, static_cast<unsigned>(hr));
    return 1;
}

// Accepts a braced CLSID directly and otherwise resolves the name as a ProgID.
int show(const std::string& name) {
    CLSID clsid;
    if (const auto parsed = parseGuid(name))
        clsid = *parsed;
    else if (FAILED(CLSIDFromProgID(name, &clsid))) {
        std::fprintf(stderr, "comreg: %s is not registered\n", name.c_str());
        return 1;
    }
    const auto registry = ClassRegistry::fromEnvironment();
    const std::string key = "CLSID\\" + formatGuid(clsid);
    // A class counts as registered only if its InprocServer32 key has a default value.
    const auto server = registry.value(key + "\\InprocServer32");
    if (!server) {
        std::fprintf(stderr, "comreg: class %s is not registered\n", formatGuid(clsid).c_str());
        return 1;
    }
    // Fields that are absent print as empty; the name is the default value of the CLSID key.
    std::printf("CLSID    %s\nName     %s\nProgID   %s\nServer   %s\nThreads  %s\n",
                formatGuid(clsid).c_str(), registry.value(key).value_or("").c_str(),
                registry.value(key + "\\ProgID").value_or("").c_str(), server->c_str(),
                registry.value(key + "\\InprocServer32", "ThreadingModel").value_or("").c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Every command takes exactly one argument.
    if (argc != 3)
        return usage();
    const std::string command = argv[1];
    if (command == "register")
        return report(registerServer(argv[2]), "registered", argv[2]);
    if (command == "unregister")
        return report(unregisterServer(argv[2]), "unregistered", argv[2]);
    if (command == "show")
        return show(argv[2]);
    return usage();
}
