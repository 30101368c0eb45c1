/*
 * Implements the field-by-field reader library over the simulated reader. InitComm opens a port,
 * and Read_Content copies the card into a static slot and writes its photo. Each getter then
 * converts one field of that copy to GBK. InitComm, a failed Read_Content and CloseComm empty the
 * slot, so the getters return 0 until the next successful read. Every entry point records its call
 * on the shared reader.
 */
#include "termb.h"

#include "card_reader.h"
#include "text/gbk.h"

#include <cstring>
#include <optional>
#include <string>

namespace zv::termb {
namespace {

// The card of the last Read_Content while the port stays open.
std::optional<idcard::Card>& cardRead() {
    static std::optional<idcard::Card> card;
    return card;
}

// GBK bytes of `utf8`, at most `length` of them and never half a character.
std::string gbkPrefix(const std::string& utf8, int length) {
    std::string gbk;
    // Steps one UTF-8 character at a time by skipping 10xxxxxx continuation bytes, so each piece
    // converted is whole. With length 3, "张三" gives only the two GBK bytes of 张.
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t next = i + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        std::string character = utf8ToGbk(std::string_view(utf8).substr(i, next - i));
        if (gbk.size() + character.size() > static_cast<std::size_t>(length))
            break;
        gbk += character;
        i = next;
    }
    return gbk;
}

int getField(const char* function, std::string idcard::Card::*field, char* buffer, int length) {
    idcard::simulatedReader().record(std::string(function) + "(" + std::to_string(length) + ")");
    const auto& card = cardRead();
    // Nothing is written on failure, and no terminating zero is added on success.
    if (!card || !buffer || length <= 0 || ((*card).*field).empty())
        return 0;
    const std::string text = gbkPrefix((*card).*field, length);
    std::memcpy(buffer, text.data(), text.size());
    return 1;
}

} // namespace

int InitComm(int port) {
    auto& reader = idcard::simulatedReader();
    reader.record("InitComm(" + std::to_string(port) + ")");
    cardRead().reset();
    // Port 0 is refused here, although SimulatedReader::open would take it as the first reader
    // port.
    return port != 0 && reader.open(port) ? 1 : 0;
}

int Authenticate() {
    auto& reader = idcard::simulatedReader();
    reader.record("Authenticate()");
    return reader.isOpen() && reader.card() ? 1 : 0;
}

int Read_Content(int what) {
    auto& reader = idcard::simulatedReader();
    reader.record("Read_Content(" + std::to_string(what) + ")");
    // The slot is cleared first so a failed read leaves no earlier card for the getters; `what`
    // only appears in the recorded call.
    cardRead().reset();
    if (!reader.isOpen())
        return 0;
    cardRead() = reader.card();
    if (!cardRead())
        return 0;
    // The photo name is relative, so the file lands in the reader's photo folder.
    reader.writePhoto(*cardRead(), "zp.bmp");
    return 1;
}

int GetPeopleName(char* buffer, int length) {
    return getField("GetPeopleName", &idcard::Card::name, buffer, length);
}
int GetPeopleSex(char* buffer, int length) {
    return getField("GetPeopleSex", &idcard::Card::sex, buffer, length);
}
int GetPeopleNation(char* buffer, int length) {
    return getField("GetPeopleNation", &idcard::Card::nation, buffer, length);
}
int GetPeopleBirthday(char* buffer, int length) {
    return getField("GetPeopleBirthday", &idcard::Card::birthDate, buffer, length);
}
int GetPeopleAddress(char* buffer, int length) {
    return getField("GetPeopleAddress", &idcard::Card::address, buffer, length);
}
int GetPeopleIDCode(char* buffer, int length) {
    return getField("GetPeopleIDCode", &idcard::Card::idNumber, buffer, length);
}
int GetDepartment(char* buffer, int length) {
    return getField("GetDepartment", &idcard::Card::authority, buffer, length);
}
int GetStartDate(char* buffer, int length) {
    return getField("GetStartDate", &idcard::Card::validFrom, buffer, length);
}
int GetEndDate(char* buffer, int length) {
    return getField("GetEndDate", &idcard::Card::validTo, buffer, length);
}

int CloseComm() {
    auto& reader = idcard::simulatedReader();
    reader.record("CloseComm()");
    reader.close();
    cardRead().reset();
    return 1;
}

} // namespace zv::termb
