// Quillary's XML document: any text parses (well formed or not) and can be walked; any file loads
// through the encoding detection. The first byte chooses text or file.
#include "fuzz_input.h"
#include "xml/XmlDocument.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void walk(CXmlDocument& doc) {
    doc.ResetAllPositions();
    for (int nodes = 0; nodes < 10000 && doc.FindNextNode() != 0; ++nodes) {
        (void)doc.GetNodeName();
        (void)doc.GetAttributeNameAt(0);
    }
    for (std::uint32_t i = 0; i < doc.GetRecordCount(); ++i) {
        (void)doc.GetElementPath(i);
        (void)doc.GetOuterMarkup(i);
        (void)doc.GetDataAt(i);
    }
    (void)doc.CheckWellFormed();
}

// A file that holds the bytes, named by its descriptor.
std::string fileOf(std::string_view bytes) {
    static const int fd = memfd_create("xml", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    const bool asFile = input.byte() & 1;
    CXmlDocument doc;
    if (asFile) {
        const std::string path = fileOf(input.rest());
        std::string text;
        (void)CXmlDocument::LoadTextFile(path.c_str(), text);
        (void)doc.LoadFromFile(path.c_str());
    } else {
        (void)doc.SetDocumentText(input.rest());
    }
    walk(doc);
    return 0;
}
