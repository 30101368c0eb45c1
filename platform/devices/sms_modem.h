// The SMS modem library: a GSM modem on a serial port driven with AT commands in PDU mode. Texts
// go out in UCS-2, long ones as concatenated parts. Every command waits a bounded time, so a modem
// that stays silent fails the call instead of hanging it.
#pragma once

#include "serial/serial_port.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::sms {

enum class ModemReply { Ok, Error, Prompt, Timeout };

// The final result among the bytes a modem sent so far, taking the lines up to it out of `received`
// (echo and information lines are passed over); nothing while none has come. With `prompt` the
// message prompt "> " is a result too.
std::optional<ModemReply> takeFinalReply(std::string& received, bool prompt);

struct ModemTimeouts {
    std::chrono::milliseconds command{2000}; // AT, ATE0, AT+CMGF
    std::chrono::milliseconds prompt{5000};  // the "> " after AT+CMGS
    std::chrono::milliseconds submit{60000}; // the network's answer to one part
};

class AtModem {
public:
    // Opens COM<port> at `baud` (8 data bits, no parity, one stop bit) and prepares the modem for
    // PDU mode; false, with the port closed again, when it does not answer as a modem.
    bool connect(int port, int baud);
    // Sends a UTF-8 text to one number; true when the modem accepted every part.
    bool send(std::string_view number, std::string_view text);
    void disconnect();
    bool isConnected() const { return port_.isOpen(); }

    void setTimeouts(const ModemTimeouts& timeouts) { timeouts_ = timeouts; }

private:
    using Reply = ModemReply;
    // Writes a command line and waits for its final result (or the prompt when `prompt` is set).
    Reply command(std::string_view line, std::chrono::milliseconds timeout, bool prompt = false);
    // Reads lines until a final result code; the echo and information lines are passed over.
    Reply await(std::chrono::milliseconds timeout, bool prompt);
    bool write(std::string_view bytes);

    SerialPort port_;
    std::string received_;
    ModemTimeouts timeouts_;
    std::uint8_t reference_ = 0;
};

// The library's calls, on one modem connection of the process. Texts are UTF-8.
// `identification` is the key text of the vendor's library; the AT modem needs none. The two out
// values are not used and set to 0 when given.
int Sms_Connection(std::string_view identification, int port, int baud, int* reserved1 = nullptr,
                   int* reserved2 = nullptr);                 // non-zero: connected
int Sms_Send(std::string_view mobile, std::string_view text); // 1: sent
void Sms_Disconnection();

// The time limits of the process's modem connection (tests shorten them).
void setModemTimeouts(const ModemTimeouts& timeouts);

} // namespace zv::sms
