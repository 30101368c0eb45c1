// quillary-cli: drives the Quillary control from a shell, created by its ProgID as a host creates it.
//   quillary-cli getcur | print <file> | printinf <file> | preview <file> | query | result | errinf
//                | state | version | about | testprint | testprintre | testpreview
// Request files may be UTF-8, UTF-16 or GBK. query and the test commands read testprnt.xml beside
// this program (or in $QUILLARY_HOST_DIR). Message boxes of the control are printed.
#include "client/TQuillary.h"
#include "com/hresult.h"
#include "xml/XmlDocument.h"
#include "xml/XmlEncoding.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// Every text the control hands back passes through here before printf, which expects UTF-8.
std::string utf8(std::u16string_view text) {
    return xml::WideToMultiByte(text, xml::kCodePageUtf8, nullptr);
}

// Given to the control so that its message and about boxes are printed to stdout, rather than
// going to the control's own stderr fallback.
class PrintedBoxes final : public zv::com::IHostUi {
public:
    void ShowMessageBox(const char16_t* text, const char16_t* caption) noexcept override {
        print(text, caption);
    }
    void ShowAboutBox(const char16_t* text, const char16_t* caption) noexcept override {
        print(text, caption);
    }

private:
    // For example, caption "Quillary" and text "x" print as "[Quillary]" on one line and "x" on
    // the next.
    static void print(const char16_t* text, const char16_t* caption) {
        std::printf("[%s]\n%s\n", utf8(caption).c_str(), utf8(text).c_str());
    }
};

// Exit code 2 marks a bad command line; run also returns it for unknown commands and for a missing
// file argument.
int usage() {
    std::fprintf(stderr,
                 "usage: quillary-cli getcur | print <file> | printinf <file> | preview <file> | query |\n"
                 "                    result | errinf | state | version | about |\n"
                 "                    testprint | testprintre | testpreview\n");
    return 2;
}

// The loader returns the file's text as ANSI bytes, whatever the encoding of the file. It is
// widened with the ANSI code page, which the control uses again to narrow it.
bool readRequest(const char* path, std::u16string& request) {
    std::string ansi;
    std::string description;
    if (!CXmlDocument::LoadTextFile(path, ansi, &description)) {
        // The loader's description of the failure is printed here, so callers only return an exit
        // code.
        std::fprintf(stderr, "quillary-cli: cannot read %s: %s\n", path, description.c_str());
        return false;
    }
    request = xml::MultiByteToWide(ansi, xml::GetACP());
    return true;
}

// Prints the command's result code and, when it failed, the control's text for it.
int commandResult(TQuillary& control, TQuillary::LONG result) {
    std::printf("result %d\n", result);
    // Zero is success. Any other code makes the control's error text be fetched and printed, and
    // the exit code becomes 1.
    if (result == 0)
        return 0;
    std::u16string message;
    control.GetErrInf(message);
    std::printf("error %s\n", utf8(message).c_str());
    return 1;
}

// Exit codes are 0 for success, 1 when the control reports failure and 2 for a bad command line or
// an unreadable file; main adds 3 for a failure to create the control.
int run(TQuillary& control, const std::string& command, const char* file) {
    TQuillary::LONG ret = 0;
    std::u16string text;
    std::u16string number;
    if (command == "getcur") {
        control.GetCurInv(text, ret);
        // A ret of 1 means a current invoice was returned; any other value prints the fallback
        // line and exits 1.
        std::printf("%s\n", ret == 1 ? utf8(text).c_str() : "no current invoice");
        return ret == 1 ? 0 : 1;
    }
    if (command == "print" || command == "printinf" || command == "preview") {
        std::u16string request;
        // No file argument gives the usage message. An unreadable file gives 2, since readRequest
        // has already printed why.
        if (!file || !readRequest(file, request))
            return file ? 2 : usage();
        if (command == "preview")
            return commandResult(control, control.PreviewInv(request));
        if (command == "print") {
            // The print result is printed first, then the return data is fetched into text,
            // reusing ret as its output, and is printed only when the print succeeded.
            const int code = commandResult(control, control.PrntInv(request, ret));
            control.GetPrntReturnData(text, ret);
            if (code == 0)
                std::printf("%s\n", utf8(text).c_str());
            return code;
        }
        // text and number receive the invoice code and number of the printed invoice.
        const int code = commandResult(control, control.PrntInv_GetInvInf(request, text, number));
        if (code == 0)
            std::printf("invoice code %s number %s\n", utf8(text).c_str(), utf8(number).c_str());
        return code;
    }
    // These commands take no file, and a second argument given with them is ignored. The lambdas
    // share text, ret and control by reference.
    const std::map<std::string, std::function<int()>> simple = {
        {"query",
         [&] {
             // The control reads the query from testprnt.xml, not from a command argument; ret is
             // 1 when the invoice was found.
             control.QueryInv(text, ret);
             std::printf("%s\n", ret == 1 ? utf8(text).c_str() : "query failed");
             return ret == 1 ? 0 : 1;
         }},
        {"result",
         [&] {
             control.GetPrntReturnData(text, ret);
             std::printf("%s\n", utf8(text).c_str());
             return 0;
         }},
        {"errinf",
         [&] {
             control.GetErrInf(text);
             std::printf("%s\n", utf8(text).c_str());
             return 0;
         }},
        {"state",
         [&] {
             // Any nonzero state counts as ready.
             const int ready = control.GetInterfaceState();
             std::printf("%s\n", ready ? "ready" : "not ready");
             return ready ? 0 : 1;
         }},
        {"version",
         [&] {
             control.GetVersion(text, ret);
             std::printf("%s\n", utf8(text).c_str());
             return 0;
         }},
        {"about",
         [&] {
             control.AboutBox();
             return 0;
         }},
        {"testprint",
         [&] {
             // The argument is not used by the control, so 0 behaves like any other value.
             return commandResult(control, control.TestPrnt(0));
         }},
        {"testprintre",
         [&] {
             return commandResult(control, control.TestPrntRe());
         }},
        {"testpreview",
         [&] {
             return commandResult(control, control.TestPreviewInv());
         }},
    };
    const auto found = simple.find(command);
    // An unknown command gives the usage message and exit code 2.
    return found == simple.end() ? usage() : found->second();
}

} // namespace

int main(int argc, char** argv) {
    // Only the command, or the command and one file, is accepted.
    if (argc < 2 || argc > 3)
        return usage();
    try {
        // The wrapper creates the control by its ProgID and throws ComError when that fails, for
        // example REGDB_E_CLASSNOTREG when it is not registered.
        TQuillary control;
        PrintedBoxes boxes;
        // Set before any command runs, so every box shown during the command is printed.
        control.SetHostUi(&boxes);
        return run(control, argv[1], argc == 3 ? argv[2] : nullptr);
    } catch (const quillary::ComError& error) {
        // An unregistered class gets a hint on how to register it; other errors print their own
        // message. Both exit with 3.
        if (error.code() == zv::com::REGDB_E_CLASSNOTREG)
            std::fprintf(stderr,
                         "quillary-cli: the Quillary control is not registered "
                         "(register it with: comreg register <build>/invoicectl/control/libquillary.so)\n");
        else
            std::fprintf(stderr, "quillary-cli: %s\n", error.what());
        return 3;
    }
}
