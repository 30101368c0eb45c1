/*
 * Turns a ProtocolTable into frames. Each operation picks a Row, and Apply patches it into the
 * frame, lets a subclass Adjust the bytes, and sends it. Patch writes the row from the layout's
 * start byte, fills the speed and preset placeholders, records the row's state and sets this
 * send's frame length. The recorded state chooses the stop row and is the value resend rules test.
 * FinishFrame then writes the address by the layout's rule and fills in, in order, the checks that
 * the virtual Checks returns.
 */
#include "table_protocol.h"

#include <algorithm>

namespace gyrolo {

TableProtocol::TableProtocol(const ProtocolTable& table)
    : CPtzProtocol(table.layout.markerPos, table.layout.addressPos, table.layout.frameLength), table_(table),
      state(table.initialState) {
    // The fixed bytes are copied once; bytes that no row writes keep them, such as Pelco-P's 0xAF
    // at byte 6.
    std::copy(table.layout.fixed.begin(), table.layout.fixed.end(), frame.begin());
    panSpeed = table.pan;
    tiltSpeed = table.tilt;
}

void TableProtocol::Apply(Op op, const Row& row, int preset) {
    // A row that sends nothing leaves the frame, state and length untouched.
    if (!row.sends())
        return;
    if (isMotion(op))
        BeforeMotion();
    // Patch runs before Adjust, so subclasses OR their bits into the row just written.
    Patch(row, preset);
    Adjust(op);
    Send();
}

void TableProtocol::Patch(const Row& row, int preset) {
    for (int i = 0; i < row.count; ++i) {
        std::uint8_t& byte = frame[table_.layout.at + i];
        switch (const auto value = row.bytes[i]) {
        case KEEP:
            break;
        case PAN:
            byte = panSpeed;
            break;
        case TILT:
            byte = tiltSpeed;
            break;
        case PRE:
            byte = static_cast<std::uint8_t>(preset);
            break;
        case PRE_HI:
            byte = static_cast<std::uint8_t>(0x80 | ((preset >> 4) & 0x0F));
            break;
        case PRE_LO:
            byte = static_cast<std::uint8_t>(0x80 | (preset & 0x0F));
            break;
        default:
            byte = static_cast<std::uint8_t>(value);
        }
    }
    // A state of -1 keeps the current state.
    if (row.state >= 0)
        state = row.state;
    // A row length of 0 falls back to the layout's length, which lets CYaAn switch between 12-, 6-
    // and 5-byte frames row by row.
    frameLength = row.length != 0 ? row.length : table_.layout.frameLength;
}

void TableProtocol::Stop() {
    // The first rule that matches the current state wins. For example, CSpr9060 in state 0 sends
    // C(0x70), and in state 1 sends P(0x13). stateAfterStop then replaces any state the stop row
    // set.
    const auto rule = std::find_if(table_.stops.begin(), table_.stops.end(),
                                   [&](const StopRule& r) { return r.state == state; });
    Apply(Op::Stop, rule != table_.stops.end() ? rule->row : table_.stopDefault);
    if (table_.stateAfterStop >= 0)
        state = table_.stateAfterStop;
}

bool TableProtocol::RunExtended(int code) {
    // Codes 'M' to 'P' map to aux pairs 0 to 3. If the chosen row is NONE, this returns false
    // without toggling.
    if (code >= 'M' && code <= 'P') {
        const int k = code - 'M';
        const Row& row = auxOn[k] ? table_.aux[k].on : table_.aux[k].off;
        if (!row.sends())
            return false;
        auxOn[k] = !auxOn[k];
        Apply(Op::Extended, row);
        return true;
    }
    const auto entry = std::find_if(table_.codes.begin(), table_.codes.end(),
                                    [&](const CodeRow& c) { return c.code == code; });
    // An unmatched code sends otherCodes, if that row sends anything, and still returns false.
    if (entry == table_.codes.end()) {
        Apply(Op::Extended, table_.otherCodes);
        return false;
    }
    Apply(Op::Extended, entry->row);
    return true;
}

std::optional<std::chrono::milliseconds> TableProtocol::ResendPeriod() const {
    if (table_.resend == nullptr)
        return std::nullopt;
    return table_.resend->period;
}

void TableProtocol::FinishFrame() {
    const AddressRule& rule = table_.layout.address;
    // Examples: MinusOne maps 1 to 0 and keeps 0 as 0; Plus10 maps 5 to 0x15; Xenon maps 1 to 0x41
    // followed by 0xBE; Digits maps 7 to '0', '0', '7'.
    switch (rule.code) {
    case AddressCode::Raw:
        frame[rule.at] = address;
        if (rule.copyTo >= 0)
            frame[rule.copyTo] = address;
        break;
    case AddressCode::MinusOne:
        frame[rule.at] = address > 0 ? address - 1 : 0;
        break;
    case AddressCode::Plus10:
        frame[rule.at] = static_cast<std::uint8_t>(address + 0x10);
        break;
    case AddressCode::Xenon:
        frame[rule.at] = static_cast<std::uint8_t>(address + 0x40);
        frame[rule.at + 1] = static_cast<std::uint8_t>(~frame[rule.at]);
        break;
    case AddressCode::Digits:
        frame[rule.at] = static_cast<std::uint8_t>('0' + address / 100);
        frame[rule.at + 1] = static_cast<std::uint8_t>('0' + address / 10 % 10);
        frame[rule.at + 2] = static_cast<std::uint8_t>('0' + address % 10);
        break;
    }

    const auto position = [&](int p) {
        // Negative positions count from the end: with a frame length of 6, -1 is byte 5.
        return p < 0 ? frameLength + p : p;
    };
    for (const Checksum& check : Checks()) {
        unsigned sum = 0;
        unsigned bits = 0;
        // SumOf adds the bytes whose bits are set in a 32-bit mask; the other kinds take an
        // inclusive range.
        if (check.kind == Check::SumOf) {
            for (int i = 0; i < 32; ++i)
                sum += (check.mask >> i & 1u) != 0 ? frame[i] : 0u;
        } else {
            for (int i = position(check.from); i <= position(check.to); ++i) {
                sum += frame[i];
                bits ^= frame[i];
            }
        }
        const int at = position(check.at);
        switch (check.kind) {
        case Check::None:
            break;
        case Check::Sum:
        case Check::SumOf:
            // Only the low 8 bits are kept, so bytes that sum to 0x12C store 0x2C.
            frame[at] = static_cast<std::uint8_t>(sum);
            break;
        case Check::Xor:
            frame[at] = static_cast<std::uint8_t>(bits ^ check.xorWith);
            break;
        case Check::NotSum:
            frame[at] = static_cast<std::uint8_t>(~sum);
            break;
        case Check::Sum16:
            // The high byte goes at the check position and the low byte right after it.
            frame[at] = static_cast<std::uint8_t>(sum >> 8);
            frame[at + 1] = static_cast<std::uint8_t>(sum);
            break;
        }
    }
}

} // namespace gyrolo
