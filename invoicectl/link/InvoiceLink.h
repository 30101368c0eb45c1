// The engine of the invoice control: carries print, preview and query commands to the tax invoicing
// software through the exchange block and thread messages, and builds the replies from the block.
// Texts are GBK. Every call runs to its end on the calling thread.
#pragma once

#include "link/BlockView.h"
#include "link/SharedBlock.h"
#include "xml/XmlDocument.h"

#include <chrono>
#include <functional>
#include <string>

namespace invoice {

inline constexpr const char* kVersionText = "1.0033";

struct LinkSettings {
    std::string blockName{kBlockName};
    int pollCount = 500;
    std::chrono::milliseconds pollSleep{100};
    std::function<void()> beforePoll; // called at the start of each poll, when set (tests count them)

    // Defaults, with the poll count and sleep from QUILLARY_POLL_COUNT and QUILLARY_POLL_SLEEP_MS
    // where they hold a number.
    static LinkSettings fromEnvironment();
};

} // namespace invoice

class CInvoiceLink {
public:
    explicit CInvoiceLink(const invoice::LinkSettings& settings = {});
    ~CInvoiceLink();
    CInvoiceLink(const CInvoiceLink&) = delete;
    CInvoiceLink& operator=(const CInvoiceLink&) = delete;

    // Commands: 0 or a result code (invoice::ResultCode, or the tax invoicing software's code).
    // Without a block every command returns 256 and touches nothing.
    int PrntInv(const std::string& request);
    int PrntInv_GetInvInf(const std::string& request, std::string& code, std::string& number);
    int PreviewInv(const std::string& request);
    int RunQuery(const std::string& query);
    // 1 when the tax invoicing software is accepted, listening, idle and offers an invoice.
    int GetInterfaceState();

    // Replies.
    int GetCurInv(std::string& text);
    int GetPrntReturnData(std::string& text);
    void BuildQueryReturnInfo(std::string& text);
    int GetVersion(std::string& text);
    int GetErrInf(std::string& text);

    // Request readers.
    int ParseInvoiceXml(const std::string& text);
    int ParseQueryXml(const std::string& text);
    int SetTradeData(const std::string& name, const std::string& data);
    static bool CheckItemAmount(const std::string& num, const std::string& price, const std::string& cash);
    int ClearItems();
    int ClearFields();

    bool CheckPeer();
    // The busy delay: n rounds of counting to a million.
    static int Pause(int n);

    // The mapped block (empty when it could not be opened).
    const invoice::BlockView& Block() const { return m_view; }

private:
    int RunCommand(std::uint8_t state, std::uint32_t message, const std::string& request, bool query);
    int PostAndWait(std::uint8_t state, std::uint32_t message);
    int CopyText(invoice::Place place, std::uint32_t limit, const std::string& text);
    int CopyText(invoice::Place place, const std::string& text) { return CopyText(place, place.width, text); }
    bool ReadRequest(const std::string& text);

    CSharedBlock m_block;
    invoice::BlockView m_view;
    CXmlDocument m_request;
    invoice::LinkSettings m_settings;
};
