// TaxCom.exe: the tax invoicing software stand-in, run beside a program that prints invoices.
#include "ipc/stop_signals.h"
#include "taxsim/TaxSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the options to stderr and returns exit status 2. main uses it for any unknown option and
// for a missing or invalid value.
int usage() {
    std::fprintf(stderr,
                 "usage: TaxCom.exe [options]\n"
                 "  --ns NAME          namespace of the exchange block and messages (ZV_IPC_NAMESPACE)\n"
                 "  --out DIR          folder of the current number and the issued invoices, kept across\n"
                 "                     restarts (default: <data home>/zenvaro/taxcom)\n"
                 "  --code CODE        invoice code of a new folder (default 3200174130)\n"
                 "  --number N         first invoice number of a new folder (default 00000001)\n"
                 "  --no-current       offer no invoice (prints fail with 35)\n"
                 "  --delay MS         answer after MS milliseconds\n"
                 "  --fail CODE        answer every command with failure CODE\n"
                 "  --silent           never answer\n"
                 "  --late             answer only after the control gave up waiting\n"
                 "  --wrong-digest     announce a digest the control refuses\n"
                 "  --thread-id-zero   announce thread id 0\n"
                 "  --query-items N    report N items in query answers\n"
                 "  --stall-after-issue\n"
                 "                     keep a printed invoice, then never answer (as if it crashed)\n");
    return 2;
}

// A non-empty XDG_DATA_HOME is the base; otherwise HOME/.local/share is used, or ./.local/share
// when HOME is unset.
std::filesystem::path defaultOutput() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = data && *data
                                           ? std::filesystem::path(data)
                                           : std::filesystem::path(home ? home : ".") / ".local" / "share";
    return base / "zenvaro" / "taxcom";
}

// Accepts only a whole decimal text from 0 to 1000000000. Empty text, trailing characters and
// negative values are refused. value is set even on refusal, but the caller then goes to usage.
bool readNumber(const char* text, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    value = static_cast<int>(number);
    return *text && *end == '\0' && number >= 0 && number <= 1000000000;
}

} // namespace

int main(int argc, char** argv) {
    taxsim::Options options;
    // An output folder is always set, so invoices are kept unless --out names a different folder.
    options.outputDir = defaultOutput();
    taxsim::Behaviour& behaviour = options.behaviour;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        int number = 0;
        // Consumes the next argument only when there is one, so an option missing its value fails
        // its test and reaches usage.
        auto takesValue = [&] {
            return value && (++i, true);
        };
        // Numeric options check their value with readNumber before consuming it, so a bad number
        // leads to usage. --no-current clears the first number, which also makes a saved current
        // invoice be ignored.
        if (option == "--ns" && takesValue())
            ::setenv("ZV_IPC_NAMESPACE", value, 1);
        else if (option == "--out" && takesValue())
            options.outputDir = value;
        else if (option == "--code" && takesValue())
            options.invoiceCode = value;
        else if (option == "--number" && takesValue())
            options.firstNumber = value;
        else if (option == "--no-current")
            options.firstNumber.clear();
        else if (option == "--delay" && value && readNumber(value, number) && takesValue())
            behaviour.delay = std::chrono::milliseconds(number);
        else if (option == "--fail" && value && readNumber(value, number) && takesValue())
            behaviour.failCode = number;
        else if (option == "--silent")
            behaviour.silent = true;
        else if (option == "--late")
            behaviour.late = true;
        else if (option == "--wrong-digest")
            behaviour.wrongDigest = true;
        else if (option == "--thread-id-zero")
            behaviour.threadIdZero = true;
        else if (option == "--stall-after-issue")
            behaviour.stallAfterIssue = true;
        else if (option == "--query-items" && value && readNumber(value, number) && takesValue())
            behaviour.queryItemCount = number;
        else
            return usage();
    }

    // Each line is flushed at once, so a process reading stdout sees it as it happens.
    options.log = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    taxsim::TaxSimulator simulator(options);
    // Declared after the simulator, so the stop handler is removed before the simulator is
    // destroyed.
    const zv::StopSignals stopSignals([&] { simulator.stop(); });
    try {
        // The ready line appears only after the block, folder and queue are set up. Failing to get
        // any of them is reported on stderr with exit status 1.
        simulator.run([&] {
            const auto [code, number] = simulator.current();
            std::printf("TaxCom.exe ready: invoice code %s, next number %s, invoices in %s\n", code.c_str(),
                        number.empty() ? "(none)" : number.c_str(), options.outputDir.c_str());
            std::fflush(stdout);
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TaxCom.exe: %s\n", error.what());
        return 1;
    }
    return 0;
}
