// NetInvoiceClient.exe: the network invoicing software stand-in, run beside a program that issues
// electronic invoices.
#include "ipc/stop_signals.h"
#include "netinvoice/net_invoice_service.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Prints the options to stderr and returns 2, which main uses as its exit status for bad
// arguments.
int usage() {
    std::fprintf(stderr,
                 "usage: NetInvoiceClient.exe [options]\n"
                 "  --ns NAME                  namespace of the socket (ZV_IPC_NAMESPACE)\n"
                 "  --data DIR                 current invoice and requests (default: <data "
                 "home>/zenvaro/netinvoice)\n"
                 "  --code CODE                invoice code of a new data folder (default 144031900111)\n"
                 "  --number N                 first invoice number of a new data folder (default 00000001)\n"
                 "  --refuse SERVICE CODE MSG  answer every request of SERVICE with CODE and MSG\n");
    return 2;
}

std::filesystem::path defaultData() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Uses XDG_DATA_HOME only when it is set and non-empty; otherwise it uses HOME/.local/share,
    // or ./.local/share when HOME is unset.
    const std::filesystem::path base = data && *data
                                           ? std::filesystem::path(data)
                                           : std::filesystem::path(home ? home : ".") / ".local" / "share";
    return base / "zenvaro" / "netinvoice";
}

} // namespace

int main(int argc, char** argv) {
    zv::netinvoice::ServiceOptions options;
    options.dataDir = defaultData();
    std::vector<std::pair<std::string, zv::netinvoice::Refusal>> refusals;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // left counts the arguments after this one, so an option missing its values falls through
        // to usage instead of reading past argv.
        const int left = argc - i - 1;
        if (option == "--ns" && left >= 1)
            ::setenv("ZV_IPC_NAMESPACE", argv[++i], 1);
        else if (option == "--data" && left >= 1)
            options.dataDir = argv[++i];
        else if (option == "--code" && left >= 1)
            options.invoiceCode = argv[++i];
        else if (option == "--number" && left >= 1)
            options.firstNumber = argv[++i];
        else if (option == "--refuse" && left >= 3) {
            // Refusals are collected here and applied in order once the service exists, since the
            // service is built after all options are read.
            refusals.push_back({argv[i + 1], {argv[i + 2], argv[i + 3]}});
            i += 3;
        } else
            return usage();
    }
    // Each line is flushed immediately, so a parent reading the program's output through a pipe
    // sees it at once.
    options.log = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    try {
        zv::netinvoice::NetInvoiceService service(options);
        for (const auto& [name, refusal] : refusals)
            service.refuse(name, refusal);
        zv::netinvoice::NetInvoiceServer server(service);
        // stopSignals is declared after server, so it is destroyed first and cannot call stop on a
        // destroyed server.
        const zv::StopSignals stopSignals([&] { server.stop(); });
        // The ready line is printed only after the socket is bound, so output readers know calls
        // will be answered.
        server.run([&] {
            const auto [code, number] = service.current();
            std::printf("NetInvoiceClient.exe ready: invoice code %s, next number %s, requests in %s\n",
                        code.c_str(), number.c_str(), (options.dataDir / "requests").c_str());
            std::fflush(stdout);
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "NetInvoiceClient.exe: %s\n", error.what());
        // A failure to build the service or to bind the socket ends the program with status 1.
        return 1;
    }
    return 0;
}
