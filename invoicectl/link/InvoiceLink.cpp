/*
 * Drives one command through the exchange block. RunCommand refuses while the peer is busy or not
 * accepted; otherwise it clears the request places and parses the XML into them. PostAndWait then
 * sets the command state, posts the thread message and polls for the answer. Every call shares the
 * view opened by the constructor, and without that view commands return kNoPeer. Failures found
 * before posting, and timeouts, are recorded in kLastError, where GetErrInf reads them.
 */
#include "link/InvoiceLink.h"

#include "ipc/thread_messages.h"
#include "link/PeerDigest.h"
#include "link/ResultCodes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace invoice;

namespace invoice {
namespace {

// Accepts only a whole non-negative decimal number. Empty, negative, overflowing or trailing text
// such as "250ms" yields the fallback.
int environmentNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    int value = 0;
    if (!text || !*text)
        return fallback;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    return error == std::errc() && *end == '\0' && value >= 0 ? value : fallback;
}

} // namespace

LinkSettings LinkSettings::fromEnvironment() {
    LinkSettings settings;
    settings.pollCount = environmentNumber("QUILLARY_POLL_COUNT", settings.pollCount);
    settings.pollSleep = std::chrono::milliseconds(
        environmentNumber("QUILLARY_POLL_SLEEP_MS", static_cast<int>(settings.pollSleep.count())));
    return settings;
}

} // namespace invoice

CInvoiceLink::CInvoiceLink(const LinkSettings& settings) : m_settings(settings) {
    // When Open fails, m_view stays empty, and every command checks that first.
    if (m_block.Open(m_settings.blockName))
        m_view = BlockView(m_block.GetView());
    if (m_view) {
        // Cleared first because writeText writes no terminator, so a longer earlier text would
        // otherwise show through.
        m_view.clear(place::kVersion);
        m_view.writeText(place::kVersion, kVersionText);
    }
}

CInvoiceLink::~CInvoiceLink() {
    m_block.Close();
}

int CInvoiceLink::PrntInv(const std::string& request) {
    return RunCommand(kStatePrint, WM_INVOICE_PRINT, request, false);
}

int CInvoiceLink::PreviewInv(const std::string& request) {
    return RunCommand(kStatePreview, WM_INVOICE_PREVIEW, request, false);
}

int CInvoiceLink::RunQuery(const std::string& query) {
    return RunCommand(kStateQuery, WM_INVOICE_QUERY, query, true);
}

int CInvoiceLink::PrntInv_GetInvInf(const std::string& request, std::string& code, std::string& number) {
    const int result = PrntInv(request);
    code = result == kSuccess ? m_view.readText(place::kPrintedCode) : std::string();
    number = result == kSuccess ? m_view.readText(place::kPrintedNumber) : std::string();
    return result;
}

int CInvoiceLink::RunCommand(std::uint8_t state, std::uint32_t message, const std::string& request,
                             bool query) {
    if (!m_view)
        return kNoPeer;
    const std::uint8_t current = m_view.commandState();
    // A pending print blocks every command; a pending preview or query blocks only another query.
    const bool busy =
        current == kStatePrint || (query && (current == kStatePreview || current == kStateQuery));
    int result;
    if (busy)
        result = kBusy;
    else if (!CheckPeer())
        result = kNoPeer;
    else {
        ClearFields();
        result = query ? ParseQueryXml(request) : ParseInvoiceXml(request);
    }
    // Errors found before posting are stored in kLastError here, and the peer is never sent a
    // message.
    if (result != kSuccess) {
        m_view.writeInt(place::kLastError, result);
        return result;
    }
    return PostAndWait(state, message);
}

int CInvoiceLink::PostAndWait(std::uint8_t state, std::uint32_t message) {
    // The state is stored before the message is posted, so the peer sees the command when it
    // wakes.
    m_view.setCommandState(state);
    zv::postThreadMessage(static_cast<std::uint32_t>(m_view.readInt(place::kPeerThreadId)), {message, 1, 0});
    // With the defaults this is 500 polls of 100 ms each, plus the Pause rounds, so at least about
    // 50 seconds pass before the timeout.
    for (int poll = 0; poll < m_settings.pollCount; ++poll) {
        if (m_settings.beforePoll)
            m_settings.beforePoll();
        Pause(10);
        std::this_thread::sleep_for(m_settings.pollSleep);
        const std::uint8_t answer = m_view.commandState();
        if (answer == kStateDone)
            return kSuccess;
        if (answer == kStateFailed)
            return m_view.readInt(place::kLastError);
    }
    // The code goes in before the state, so that a late failure answer is not overwritten.
    m_view.writeInt(place::kLastError, kTimeOut);
    m_view.setCommandState(kStateIdle);
    return kTimeOut;
}

bool CInvoiceLink::CheckPeer() {
    // Only an accepted peer is cached. After a rejection (2), the digest is checked again on the
    // next call.
    if (m_view.readInt(place::kPeerCheckState) == 1)
        return true;
    const PeerDigest expected = peerDigest(std::chrono::system_clock::now());
    const bool genuine =
        std::equal(expected.begin(), expected.end(), m_view.data() + place::kPeerDigest.offset);
    m_view.writeInt(place::kPeerCheckState, genuine ? 1 : 2);
    return genuine;
}

int CInvoiceLink::GetInterfaceState() {
    if (!m_view || !CheckPeer())
        return 0;
    // Ready requires a listening thread, no print in progress, and a current invoice number on
    // offer.
    const bool ready = m_view.readInt(place::kPeerThreadId) != 0 && m_view.commandState() != kStatePrint &&
                       !m_view.readText(place::kCurrentNumber).empty();
    return ready ? 1 : 0;
}

int CInvoiceLink::Pause(int n) {
    for (int round = 0; round < n; ++round)
        for (int i = 0; i <= 1000000; ++i)
            asm volatile("" : "+r"(i)); // keeps the loop from being folded away
    return 1;
}
