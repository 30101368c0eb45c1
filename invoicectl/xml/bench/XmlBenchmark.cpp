// Parse, full walk, file load and save of large documents, against pugixml in the same run; element inserts.
#include "xml/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <pugixml.hpp>
#include <string>
#include <unistd.h>

namespace {

// The buyer's fields and the remark of invoice n, as elements (GBK).
std::string BuyerFields(int n) {
    // The tax number and the CDATA remark carry n, so every invoice differs. The name holds an
    // entity and the CDATA holds a literal "<", so both have to be scanned past.
    return "<BuyerName>\xBA\xD3\xC4\xCF\xCA\xA1\xC1\xB8\xCA\xB3\xBE\xD6 &amp; Co</BuyerName>\r\n"
           "<BuyerTaxNo>91410100MA44" +
           std::to_string(n) +
           "</BuyerTaxNo>\r\n"
           "<BuyerAddr>\xD6\xA3\xD6\xDD\xCA\xD0\xBD\xF0\xCB\xAE\xC2\xB7 1\xBA\xC5</BuyerAddr>\r\n"
           "<Remark><![CDATA[No. " +
           std::to_string(n) + " <batch>]]></Remark>\r\n";
}

// An invoice request repeated to the wanted size: header fields as elements, lines as attributes (GBK).
std::string InvoiceDocument(std::size_t size) {
    std::string text = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Invoices>\r\n";
    // Invoices are appended until the text reaches size, so the result is at least size bytes plus
    // the closing root tag. Each invoice has its header elements and 40 Item elements.
    for (int n = 0; text.size() < size; ++n) {
        text += "<InvInfo>\r\n<Version>1.00000</Version>\r\n<InvType>0</InvType>\r\n" + BuyerFields(n) +
                "<Items>\r\n";
        for (int i = 0; i < 40; ++i) {
            text += "<Item Name=\"\xD3\xF1\xC3\xD7\" Spec=\"\xB6\xFE\xB5\xC8\" Unit=\"\xB9\xAB\xBD\xEF\" "
                    "Qty=\"12345.00\" Price=\"2.5400\" Amount=\"31356.30\" TaxRate=\"0.09\"/>\r\n";
        }
        text += "</Items>\r\n</InvInfo>\r\n";
    }
    return text + "</Invoices>\r\n";
}

std::string FlatDocument(int elements) {
    std::string text = "<Rows>\r\n";
    // Rows are numbered 1 to elements - 1 under one root, so elements includes the root:
    // FlatDocument(200000) gives 199,999 Row elements.
    for (int i = 1; i < elements; ++i) {
        text += "<Row No=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</Row>\r\n";
    }
    return text + "</Rows>\r\n";
}

const std::string& Invoice10MB() {
    // Built once, on first use, and shared by all runs. It is evaluated as an argument before the
    // timed loop starts, so generating it is never timed.
    static const std::string text = InvoiceDocument(10 * 1024 * 1024);
    return text;
}

const std::string& Flat200k() {
    static const std::string text = FlatDocument(200000);
    return text;
}

// Invoices of short lines with several attributes each: about 190,000 elements in 10 MB (GBK).
std::string InvoiceLinesDocument(std::size_t size, const char* encoding) {
    // The encoding name appears only in the declaration, and the content bytes are the same
    // whichever name is given.
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\r\n<Invoices>\r\n";
    for (int n = 0; text.size() < size; ++n) {
        text += "<InvInfo No=\"" + std::to_string(n) + "\" Type=\"0\">\r\n<Version>1.00000</Version>\r\n" +
                BuyerFields(n) + "<Items Count=\"24\">\r\n";
        for (int i = 0; i < 24; ++i) {
            text += "<Item Name=\"\xD3\xF1\xC3\xD7\" Unit=\"\xB9\xAB\xBD\xEF\" Qty=\"" +
                    std::to_string(100 + i) + "\" Amount=\"254.00\"/>\r\n";
        }
        text += "</Items>\r\n</InvInfo>\r\n";
    }
    return text + "</Invoices>\r\n";
}

const std::string& InvoiceLines10MB() {
    static const std::string text = InvoiceLinesDocument(10 * 1024 * 1024, "GBK");
    return text;
}

// The same document as files: GBK as it stands, and UTF-8 declared so.
struct InvoiceFiles {
    std::string gbk;
    std::string utf8;
    std::string saved;
    InvoiceFiles() {
        const auto dir = std::filesystem::temp_directory_path();
        // The process id keeps runs that happen at the same time from sharing files.
        const std::string stem = "quillary-xml-bench-" + std::to_string(::getpid());
        gbk = (dir / (stem + "-gbk.xml")).string();
        utf8 = (dir / (stem + "-utf8.xml")).string();
        saved = (dir / (stem + "-saved.xml")).string();
        // The GBK file holds the generated text unchanged. The UTF-8 file holds the document
        // declared as UTF-8, converted with ConvertAnsiToUtf8.
        std::ofstream(gbk, std::ios::binary) << InvoiceLines10MB();
        std::ofstream(utf8, std::ios::binary)
            << CXmlDocument::ConvertAnsiToUtf8(InvoiceLinesDocument(10 * 1024 * 1024, "UTF-8"));
    }
    // Runs when the function-local static is destroyed at exit, and also deletes the file the save
    // benchmarks wrote.
    ~InvoiceFiles() {
        std::remove(gbk.c_str());
        std::remove(utf8.c_str());
        std::remove(saved.c_str());
    }
};

const InvoiceFiles& Files() {
    // Writing both 10 MB files happens on the first call, which in the load and save benchmarks is
    // before their timed loops.
    static const InvoiceFiles files;
    return files;
}

// Visits every element under the current one, reading its data and one attribute unless none is named.
void WalkChildren(CXmlDocument& doc, const char* attribute, std::size_t& total) {
    // Each found child is entered, walked and left, so the walk goes depth-first. A level ends
    // when FindChildElement finds no further child.
    while (doc.FindChildElement()) {
        // With attribute null, each element adds 1, so total counts elements. Otherwise it adds
        // the lengths of the child's data and of the named attribute's value.
        total += attribute ? doc.GetChildData().size() + doc.GetChildAttribute(attribute).size() : 1;
        doc.EnterElement();
        WalkChildren(doc, attribute, total);
        doc.LeaveElement();
    }
}

void WalkChildren(const pugi::xml_node& node, const char* attribute, std::size_t& total) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Only element nodes are counted or descended into; text and other nodes are skipped.
        if (child.type() == pugi::node_element) {
            // pugixml returns an empty string for missing data or a missing attribute, so those
            // add 0.
            total += attribute ? std::char_traits<char>::length(child.child_value()) +
                                     std::char_traits<char>::length(child.attribute(attribute).value())
                               : 1;
            WalkChildren(child, attribute, total);
        }
    }
}

void ParseWalk(benchmark::State& state, const std::string& text, const char* attribute) {
    for (auto _ : state) {
        CXmlDocument doc;
        // Each iteration parses the text afresh into a new document. A parse failure ends the
        // benchmark with an error instead of timing nothing.
        if (!doc.SetDocumentText(text)) {
            state.SkipWithError("not well-formed");
            break;
        }
        std::size_t total = 0;
        // The walk starts at the children of the element FindElement finds.
        doc.FindElement();
        WalkChildren(doc, attribute, total);
        benchmark::DoNotOptimize(total);
    }
    // Throughput is counted as the whole text for each iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void PugiParseWalk(benchmark::State& state, const std::string& text, const char* attribute) {
    for (auto _ : state) {
        pugi::xml_document doc;
        // Loaded as UTF-8, so pugixml converts nothing, including the GBK bytes.
        if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
            state.SkipWithError("pugixml parse failed");
            break;
        }
        std::size_t total = 0;
        WalkChildren(doc.document_element(), attribute, total);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseWalk_Invoice10MB(benchmark::State& state) {
    ParseWalk(state, Invoice10MB(), "Qty");
}
void BM_Pugixml_ParseWalk_Invoice10MB(benchmark::State& state) {
    PugiParseWalk(state, Invoice10MB(), "Qty");
}
void BM_ParseWalk_200kElements(benchmark::State& state) {
    ParseWalk(state, Flat200k(), "No");
}
void BM_Pugixml_ParseWalk_200kElements(benchmark::State& state) {
    PugiParseWalk(state, Flat200k(), "No");
}

// Parse and visit every element without reading it.
void BM_ParseVisit_200kElements(benchmark::State& state) {
    ParseWalk(state, Flat200k(), nullptr);
}
void BM_Pugixml_ParseVisit_200kElements(benchmark::State& state) {
    PugiParseWalk(state, Flat200k(), nullptr);
}

// Reads every element's name and data and every attribute's name and value, at every level.
void FullWalk(CXmlDocument& doc, std::size_t& total) {
    // Unlike WalkChildren, each level is walked with FindElement, and the data and attributes are
    // read through the current position.
    while (doc.FindElement()) {
        const std::uint32_t element = doc.GetCurrentPos();
        total += doc.GetElementName(element).size() + doc.GetDataAt(element).size();
        for (int n = 0;; ++n) {
            // Attributes are taken by index until GetAttributeNameAt returns an empty name. Each
            // value is then looked up again by that name.
            const std::string name = doc.GetAttributeNameAt(n);
            if (name.empty()) {
                break;
            }
            total += name.size() + doc.GetAttributeAt(element, name.c_str()).size();
        }
        doc.EnterElement();
        FullWalk(doc, total);
        doc.LeaveElement();
    }
}

void FullWalk(const pugi::xml_node& node, std::size_t& total) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            total += std::char_traits<char>::length(child.name()) +
                     std::char_traits<char>::length(child.child_value());
            for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
                total += std::char_traits<char>::length(a.name()) + std::char_traits<char>::length(a.value());
            }
            FullWalk(child, total);
        }
    }
}

void BM_Parse_Lines10MB(benchmark::State& state) {
    const std::string& text = InvoiceLines10MB();
    for (auto _ : state) {
        CXmlDocument doc;
        // Parsing only: the result is kept from being optimised away, and no walk is made.
        benchmark::DoNotOptimize(doc.SetDocumentText(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Pugixml_Parse_Lines10MB(benchmark::State& state) {
    const std::string& text = InvoiceLines10MB();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseFullWalk_Lines10MB(benchmark::State& state) {
    const std::string& text = InvoiceLines10MB();
    std::size_t elements = 0;
    for (auto _ : state) {
        CXmlDocument doc;
        doc.SetDocumentText(text);
        std::size_t total = 0;
        FullWalk(doc, total);
        benchmark::DoNotOptimize(total);
        // Only the count from the last iteration is kept, and it is reported as a counter rather
        // than as throughput.
        elements = doc.GetRecordCount() - 1;
    }
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_Pugixml_ParseFullWalk_Lines10MB(benchmark::State& state) {
    const std::string& text = InvoiceLines10MB();
    for (auto _ : state) {
        pugi::xml_document doc;
        // The parse result is ignored here, unlike in PugiParseWalk.
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        std::size_t total = 0;
        FullWalk(doc, total);
        benchmark::DoNotOptimize(total);
    }
}

// pugixml reads the GBK bytes as they are (it knows no GBK); it keeps UTF-8 as UTF-8 where ours converts.
void LoadFile(benchmark::State& state, const std::string& path) {
    // Each iteration covers opening, reading, decoding and parsing the file.
    for (auto _ : state) {
        CXmlDocument doc;
        if (!doc.LoadFromFile(path.c_str())) {
            state.SkipWithError("load failed");
            break;
        }
    }
}

void PugiLoadFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        pugi::xml_document doc;
        // pugixml is told to read UTF-8, so its cost holds no encoding conversion.
        if (!doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8)) {
            state.SkipWithError("load failed");
            break;
        }
    }
}

void BM_LoadGbk_Lines10MB(benchmark::State& state) {
    LoadFile(state, Files().gbk);
}
void BM_Pugixml_LoadGbk_Lines10MB(benchmark::State& state) {
    PugiLoadFile(state, Files().gbk);
}
void BM_LoadUtf8_Lines10MB(benchmark::State& state) {
    LoadFile(state, Files().utf8);
}
void BM_Pugixml_LoadUtf8_Lines10MB(benchmark::State& state) {
    PugiLoadFile(state, Files().utf8);
}

// Saves the UTF-8 document: ours converts its GBK text back to UTF-8. pugixml keeps the declaration and the
// whitespace between elements so that both write about the same bytes.
void BM_SaveUtf8_Lines10MB(benchmark::State& state) {
    CXmlDocument doc;
    // The document is loaded once, outside the timed loop. Each iteration writes the same text
    // over the same file.
    doc.LoadFromFile(Files().utf8.c_str());
    for (auto _ : state) {
        if (!doc.SaveToFile(Files().saved.c_str())) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void BM_Pugixml_SaveUtf8_Lines10MB(benchmark::State& state) {
    pugi::xml_document doc;
    doc.load_file(Files().utf8.c_str(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration,
                  pugi::encoding_utf8);
    for (auto _ : state) {
        // format_raw keeps pugixml from adding indentation and line breaks of its own.
        if (!doc.save_file(Files().saved.c_str(), "", pugi::format_raw | pugi::format_no_declaration,
                           pugi::encoding_utf8)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// 10,000 elements inserted one after another into a 1 MB document, from its middle or at its end.
void Inserts(benchmark::State& state, bool middle) {
    const std::string text = FlatDocument(36000); // about 1 MB
    for (auto _ : state) {
        // Building and parsing the document and placing the cursor are left out of the timing.
        state.PauseTiming();
        CXmlDocument doc;
        doc.SetDocumentText(text);
        doc.FindElement();
        if (middle) {
            // 18,000 calls to FindChildElement stop at about the middle of the 35,999 Row
            // elements.
            for (int i = 0; i < 18000; ++i) {
                doc.FindChildElement();
            }
        } else {
            // Calls FindChildElement until it finds no further child, so the inserts come after
            // the last Row.
            while (doc.FindChildElement()) {
            }
        }
        state.ResumeTiming();
        // Only the 10,000 AddElementAt calls are timed, plus the text read below.
        for (int i = 0; i < 10000; ++i) {
            doc.AddElementAt("Row", i, CXmlDocument::kAddChildLevel);
        }
        // Reading the document text keeps the inserts from being optimised away.
        benchmark::DoNotOptimize(doc.GetDocumentText().size());
    }
    // One item is counted for each inserted element.
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Insert10000_Middle1MB(benchmark::State& state) {
    Inserts(state, true);
}
void BM_Insert10000_End1MB(benchmark::State& state) {
    Inserts(state, false);
}

// Each benchmark is registered beside its pugixml counterpart, with times in milliseconds.
BENCHMARK(BM_ParseWalk_Invoice10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseWalk_Invoice10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWalk_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseWalk_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVisit_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseVisit_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_Parse_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFullWalk_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseFullWalk_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGbk_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_LoadGbk_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUtf8_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_LoadUtf8_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUtf8_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_SaveUtf8_Lines10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert10000_Middle1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert10000_End1MB)->Unit(benchmark::kMillisecond);

} // namespace

// Both parsers reuse freed memory instead of getting fresh pages from the kernel on every run, so that
// the figures compare parsing rather than page faults.
int main(int argc, char** argv) {
    // Allocations up to 256 MB are served from the heap rather than from separate mappings. Free
    // memory at the heap's top goes back to the kernel only beyond 1 GB.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // Parses the benchmark command-line options, runs the benchmarks they select, then shuts the
    // library down.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
