// Report templates: any file is read or refused with a ReportError, never more.
#include "report/report_error.h"
#include "report/report_template.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)zv::report::parseTemplate(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), "fuzz.fr3", "/");
    } catch (const zv::report::ReportError&) {
    }
    return 0;
}
