/*
 * Drives one GSM modem over a serial port with AT commands. connect opens the port, checks that
 * the modem answers AT, turns echo off and selects PDU mode. send encodes the text into SMS-SUBMIT
 * parts and submits each part with AT+CMGS. Every exchange goes through command, which drops stale
 * input and writes a line, then await, which reads into received_ until takeFinalReply finds a
 * result or the deadline passes. The Sms_ functions and setModemTimeouts all act on one
 * function-local static modem, so every caller in the process shares one connection and one
 * reference counter.
 */
#include "devices/sms_modem.h"

#include "devices/sms_pdu.h"

#include <array>

namespace zv::sms {
namespace {

// Ctrl-Z after the PDU hex tells the modem that the message body is complete.
constexpr char kCtrlZ = '\x1A';
// Escape ends an open message prompt without sending anything.
constexpr char kEscape = '\x1B';

// Strips only spaces and tabs; CR and LF never reach here, because takeFinalReply splits lines at
// them first.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Created on first use and kept for the life of the process.
AtModem& processModem() {
    static AtModem modem;
    return modem;
}

} // namespace

// Any earlier connection is dropped first, so a second connect reopens the port. A true result
// from open or configure means failure here.
bool AtModem::connect(int port, int baud) {
    disconnect();
    if (port_.open("COM" + std::to_string(port), PortAccess::Exclusive))
        return false;
    SerialSettings settings;
    settings.baudRate = baud;
    // An escape first ends a message prompt that an earlier user left open.
    if (port_.configure(settings) || !write(std::string(1, kEscape)) ||
        command("AT", timeouts_.command) != Reply::Ok || command("ATE0", timeouts_.command) != Reply::Ok ||
        command("AT+CMGF=0", timeouts_.command) != Reply::Ok) {
        // Closing after any failed step keeps isConnected false, so send refuses until a later
        // connect succeeds.
        disconnect();
        return false;
    }
    return true;
}

bool AtModem::send(std::string_view number, std::string_view text) {
    if (!isConnected())
        return false;
    // The reference is incremented before use and wraps from 255 to 0 as a uint8_t. All parts of
    // one text carry the same value. Empty parts means a bad number, text that is not UTF-8, or
    // too many parts.
    const auto parts = encodeSubmit(number, text, ++reference_);
    if (parts.empty())
        return false;
    for (const SubmitPdu& part : parts) {
        // The announced length is the TPDU octet count without the leading service-centre byte, as
        // encodeSubmit stores it.
        Reply reply = command("AT+CMGS=" + std::to_string(part.length), timeouts_.prompt, true);
        if (reply == Reply::Prompt) {
            if (!write(part.hex + kCtrlZ))
                return false;
            // No prompt is expected now, so only OK or an error ends the wait for the network's
            // answer.
            reply = await(timeouts_.submit, false);
        }
        if (reply != Reply::Ok) {
            // After a timeout the modem may still be waiting for input, so an escape leaves that
            // state. Parts already accepted stay sent.
            if (reply == Reply::Timeout)
                write(std::string(1, kEscape));
            return false;
        }
    }
    return true;
}

void AtModem::disconnect() {
    port_.close();
    received_.clear();
}

AtModem::Reply AtModem::command(std::string_view line, std::chrono::milliseconds timeout, bool prompt) {
    // Old bytes are dropped from both the buffer and the driver's input queue, so an OK left from
    // an earlier exchange is not read as this command's result.
    received_.clear();
    port_.purge(PurgeTarget::Input);
    if (!write(std::string(line) + '\r'))
        return Reply::Error;
    return await(timeout, prompt);
}

// The buffer is checked before every read, so a result that has already arrived ends the wait at
// once. Each read waits at most the time left, which keeps the total bounded by timeout. A read
// error ends the wait as Error.
AtModem::Reply AtModem::await(std::chrono::milliseconds timeout, bool prompt) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        if (const auto reply = takeFinalReply(received_, prompt))
            return *reply;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Reply::Timeout;
        std::error_code error;
        const std::size_t n = port_.read(buffer, left, error);
        if (error)
            return Reply::Error;
        received_.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
}

// Only a complete write with no error counts as success; a partial write gives false.
bool AtModem::write(std::string_view bytes) {
    const WriteResult result =
        port_.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return result.complete && !result.error;
}

// Each line found is removed together with one terminator, so CRLF leaves an empty line that the
// next pass skips. Example: "\r\nOK\r\n" gives an empty line, then OK. The prompt is looked for
// only in the unterminated rest, because "> " arrives without a line end.
std::optional<ModemReply> takeFinalReply(std::string& received, bool prompt) {
    for (auto end = received.find_first_of("\r\n"); end != std::string::npos;
         end = received.find_first_of("\r\n")) {
        const std::string line(trimmed(std::string_view(received).substr(0, end)));
        received.erase(0, end + 1);
        if (line == "OK")
            return ModemReply::Ok;
        if (line == "ERROR" || line.starts_with("+CMS ERROR") || line.starts_with("+CME ERROR"))
            return ModemReply::Error;
    }
    if (prompt && trimmed(received).starts_with('>')) {
        received.clear();
        return ModemReply::Prompt;
    }
    return std::nullopt;
}

// The identification text is ignored; the result is 1 when connected and 0 otherwise.
int Sms_Connection(std::string_view, int port, int baud, int* reserved1, int* reserved2) {
    if (reserved1)
        *reserved1 = 0;
    if (reserved2)
        *reserved2 = 0;
    return processModem().connect(port, baud) ? 1 : 0;
}

int Sms_Send(std::string_view mobile, std::string_view text) {
    return processModem().send(mobile, text) ? 1 : 0;
}

void Sms_Disconnection() {
    processModem().disconnect();
}

void setModemTimeouts(const ModemTimeouts& timeouts) {
    processModem().setTimeouts(timeouts);
}

} // namespace zv::sms
