// What passes between the network invoicing controls and the network invoicing software
// (NetInvoiceClient.exe): packed texts, the reply header, and one call over the user's local socket.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::netinvoice {

// A text as the software takes it: Base64 of its UTF-8 bytes.
std::string pack(std::string_view text);
// The text of a packed one; blanks around it are ignored.
std::string unpack(std::string_view packed);

// A reply of CallService starts with 16 characters: the 4-character status ("0000" delivered) and
// the 12-digit length of the packed reply that follows.
constexpr std::size_t kHeaderLength = 16;
std::string withHeader(std::string_view status, std::string_view packedReply);

// The reply XML of the software (values escaped): JG_DM (result code, "0000" success), JG_MS (message) and,
// when known, the invoice's FP_DM and FPHM.
std::string replyXml(std::string_view code, std::string_view message, std::string_view invoiceCode = {},
                     std::string_view invoiceNumber = {});
// A whole CallService reply (header and packed reply XML) for a call that did not reach the software.
std::string undeliveredReply(std::string_view code, std::string_view message);

// The arguments of CallService.
struct ServiceCall {
    std::string version;
    std::string service; // QUERY_CUR_INV_NO, INVOICE
    std::string code;
    std::string length; // decimal length of the trimmed packed request
    std::string packed;
};
// One line per argument; nothing for a call whose first four arguments hold a line break.
std::optional<std::string> encodeCall(const ServiceCall& call);
std::optional<ServiceCall> decodeCall(std::string_view text);

// The software's socket in the user's own folder; nothing when the folder is not safe to use.
std::optional<std::filesystem::path> serviceSocketPath();

// Sends the call to the software and returns its reply; a software that is not running or does not
// answer within `timeout` gives an undelivered reply saying so.
std::string callService(const ServiceCall& call, std::chrono::milliseconds timeout);

} // namespace zv::netinvoice
