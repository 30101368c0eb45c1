// Parse plus full walk of large documents, against pugixml in the same run; element inserts.
#include "xml/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <string>

namespace {

// An invoice request repeated to the wanted size: header fields as elements, lines as attributes (GBK).
std::string InvoiceDocument(std::size_t size) {
    std::string text = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Invoices>\r\n";
    for (int n = 0; text.size() < size; ++n) {
        text += "<InvInfo>\r\n<Version>1.00000</Version>\r\n<InvType>0</InvType>\r\n"
                "<BuyerName>\xBA\xD3\xC4\xCF\xCA\xA1\xC1\xB8\xCA\xB3\xBE\xD6 &amp; Co</BuyerName>\r\n"
                "<BuyerTaxNo>91410100MA44" +
                std::to_string(n) +
                "</BuyerTaxNo>\r\n"
                "<BuyerAddr>\xD6\xA3\xD6\xDD\xCA\xD0\xBD\xF0\xCB\xAE\xC2\xB7 1\xBA\xC5</BuyerAddr>\r\n"
                "<Remark><![CDATA[No. " +
                std::to_string(n) + " <batch>]]></Remark>\r\n<Items>\r\n";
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
    for (int i = 1; i < elements; ++i) {
        text += "<Row No=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</Row>\r\n";
    }
    return text + "</Rows>\r\n";
}

const std::string& Invoice10MB() {
    static const std::string text = InvoiceDocument(10 * 1024 * 1024);
    return text;
}

const std::string& Flat200k() {
    static const std::string text = FlatDocument(200000);
    return text;
}

// Visits every element under the current one, reading its data and one attribute unless none is named.
void WalkChildren(CXmlDocument& doc, const char* attribute, std::size_t& total) {
    while (doc.FindChildElement()) {
        total += attribute ? doc.GetChildData().size() + doc.GetChildAttribute(attribute).size() : 1;
        doc.EnterElement();
        WalkChildren(doc, attribute, total);
        doc.LeaveElement();
    }
}

void WalkChildren(const pugi::xml_node& node, const char* attribute, std::size_t& total) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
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
        if (!doc.SetDocumentText(text)) {
            state.SkipWithError("not well-formed");
            break;
        }
        std::size_t total = 0;
        doc.FindElement();
        WalkChildren(doc, attribute, total);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void PugiParseWalk(benchmark::State& state, const std::string& text, const char* attribute) {
    for (auto _ : state) {
        pugi::xml_document doc;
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

// 10,000 elements inserted one after another into a 1 MB document, from its middle or at its end.
void Inserts(benchmark::State& state, bool middle) {
    const std::string text = FlatDocument(36000); // about 1 MB
    for (auto _ : state) {
        state.PauseTiming();
        CXmlDocument doc;
        doc.SetDocumentText(text);
        doc.FindElement();
        if (middle) {
            for (int i = 0; i < 18000; ++i) {
                doc.FindChildElement();
            }
        } else {
            while (doc.FindChildElement()) {
            }
        }
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            doc.AddElementAt("Row", i, CXmlDocument::kAddChildLevel);
        }
        benchmark::DoNotOptimize(doc.GetDocumentText().size());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Insert10000_Middle1MB(benchmark::State& state) {
    Inserts(state, true);
}
void BM_Insert10000_End1MB(benchmark::State& state) {
    Inserts(state, false);
}

BENCHMARK(BM_ParseWalk_Invoice10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseWalk_Invoice10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWalk_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseWalk_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseVisit_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml_ParseVisit_200kElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert10000_Middle1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert10000_End1MB)->Unit(benchmark::kMillisecond);

} // namespace

// Both parsers reuse freed memory instead of getting fresh pages from the kernel on every run, so that
// the figures compare parsing rather than page faults.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
