// The invoice exchange block: where each place lies, how wide it is, and who writes it.
// Offsets are bytes from the start of the block; there is no padding and numbers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace invoice {

// A span of the block, given as an offset from the block start and a width in bytes. end() is one
// past the last byte, so kVersion {158, 64} ends at 222, which is where kBuyerName begins.
struct Place {
    std::uint32_t offset;
    std::uint32_t width;
    constexpr std::uint32_t end() const { return offset + width; }
};

// The name under which the block is opened, unless LinkSettings::blockName is set to something
// else.
inline constexpr std::string_view kBlockName = "Local\\TarvexSharedDataVAVIDEZ001";
inline constexpr std::uint32_t kBlockSize = 32942;
// The bytes the listed places cover: kTaxCode ends at 31854 + 64 = 31918. kBlockSize is larger, so
// the bytes from 31918 on belong to no place listed here.
inline constexpr std::uint32_t kLayoutSize = 31918;
// The number of item records in kItems. ClearItems and BuildQueryReturnInfo never index past it.
inline constexpr int kMaxItems = 40;

namespace place {
// Header.
inline constexpr Place kPeerThreadId{4, 4};
// CheckPeer writes 1 here once it has accepted the digest and 2 when it has rejected it.
inline constexpr Place kPeerCheckState{8, 4};
// The 16 bytes that CheckPeer compares against peerDigest of the current time.
inline constexpr Place kPeerDigest{12, 16};
// A single byte that both sides hand over with atomic ordering; it holds a CommandState value.
inline constexpr Place kCommandState{28, 1};
// A valid request has 1 or 2 here. ParseInvoiceXml stores the byte before it checks it.
inline constexpr Place kInvoiceType{29, 1};
inline constexpr Place kReversedCode{30, 64};
inline constexpr Place kReversedNumber{94, 64};
inline constexpr Place kVersion{158, 64};
// Buyer.
inline constexpr Place kBuyerName{222, 201};
inline constexpr Place kBuyerTaxNo{423, 64};
inline constexpr Place kBuyerCardNo{487, 64};
inline constexpr Place kBuyerContact{551, 64};
inline constexpr Place kBuyerTel{615, 64};
inline constexpr Place kBuyerProxyNo{679, 64};
// Currency (inside the trade-data area).
inline constexpr Place kCurrencyName{6476, 64};
inline constexpr Place kCurrencyShort{6540, 64};
inline constexpr Place kCurrencySign{6604, 64};
inline constexpr Place kCurrencyRate{6668, 64};
// Query, results of the tax invoicing software.
inline constexpr Place kQueriedCode{7710, 64};
inline constexpr Place kQueriedNumber{7774, 64};
inline constexpr Place kMachineCode{7838, 128};
inline constexpr Place kPrintDate{7966, 192};
inline constexpr Place kOperator{8158, 64};
inline constexpr Place kItemCount{8222, 4};
// Forty records of 584 bytes: 8226 + 23360 = 31586, which is exactly where kTotal starts.
inline constexpr Place kItems{8226, 40 * 584};
inline constexpr Place kTotal{31586, 8};
inline constexpr Place kPrintedCode{31594, 64};
inline constexpr Place kPrintedNumber{31658, 64};
inline constexpr Place kCurrentCode{31722, 64};
inline constexpr Place kCurrentNumber{31786, 64};
// The result code of the last failed command, written either by this side or by the tax invoicing
// software.
inline constexpr Place kLastError{31850, 4};
inline constexpr Place kTaxCode{31854, 64};
} // namespace place

// One item record; offsets within the record.
namespace item {
// kMonth ends at 520 + 64 = 584, so the fields fill the record up to its end.
inline constexpr std::uint32_t kRecordSize = 584;
inline constexpr Place kFlag{0, 4};
inline constexpr Place kName{8, 64};
inline constexpr Place kQuantity{72, 64};
inline constexpr Place kPrice{136, 64};
inline constexpr Place kAmount{200, 64};
inline constexpr Place kTaxItem{264, 64};
inline constexpr Place kExtra1{328, 64};
inline constexpr Place kExtra2{392, 64};
inline constexpr Place kExtra3{456, 64};
inline constexpr Place kMonth{520, 64};
// Every text field of a record, in offset order; ClearItems zeroes each of them.
inline constexpr std::array kTexts{kName,   kQuantity, kPrice,  kAmount, kTaxItem,
                                   kExtra1, kExtra2,   kExtra3, kMonth};

// The place of a record's field in the block.
constexpr Place at(int index, Place field) {
    // Example: record 2, price: 8226 + 2 * 584 + 136 = 9530, width 64. The index is not checked
    // against kMaxItems.
    return {place::kItems.offset + static_cast<std::uint32_t>(index) * kRecordSize + field.offset,
            field.width};
}
} // namespace item

// A trade-data key and one of its places; a key with several places has several entries.
struct TradePlace {
    std::string_view key;
    Place place;
    // Where the limit is one below the width, as for BUS_REMARK {1071, 200} with 199, the last
    // byte of the place (zeroed by ClearFields) stays zero as a terminator. Where the two are
    // equal, a full-width text has no terminator and readText stops at the end of the place.
    std::uint32_t limit; // most bytes written
};

// In offset order; the currency places are not keys and are listed apart above.
inline constexpr TradePlace kTradePlaces[] = {
    {"BUS_BANK", {807, 200}, 200},
    {"BUS_BANKACCOUNT", {1007, 64}, 64},
    {"BUS_REMARK", {1071, 200}, 199},
    {"BUS_VESSEL_VOY", {1271, 64}, 64},
    {"BUS_DATEARRIVAL", {1335, 64}, 64},
    {"BUS_ORIGIN", {1399, 200}, 200},
    {"BUS_LOAD_PORT", {1599, 200}, 200},
    {"BUS_DIS_PORT", {1799, 200}, 200},
    {"BUS_DES_PORT", {1999, 200}, 200},
    {"BUS_BLNO", {2199, 64}, 64},
    {"BUS_CAUSE", {2655, 200}, 200},
    {"BUS_REMARK", {2855, 200}, 199},
    {"BUS_CASE_NO", {3319, 64}, 64},
    {"BUS_BUSKIND", {3383, 64}, 64},
    {"BUS_PAYEE", {3447, 64}, 64},
    {"BUS_REMARK", {3511, 601}, 600},
    {"BUS_BUSREG_NO", {4112, 65}, 65},
    {"BUS_CHECK_NO", {4177, 65}, 65},
    {"BUS_BANKACCOUNT", {4242, 64}, 64},
    {"BUS_CLIENT_ADDR", {4306, 200}, 200},
    {"BUS_RANK", {4506, 64}, 64},
    {"BUS_WATER", {4570, 64}, 64},
    {"BUS_INCLUSION", {4634, 64}, 64},
    {"BUS_CAR_KIND", {4698, 64}, 64},
    {"BUS_SCATTERED_SIZE", {4762, 64}, 64},
    {"BUS_BAG_SIZE", {4826, 64}, 64},
    {"BUS_TOTAL_WEIGHT", {4890, 64}, 64},
    {"BUS_TARE", {4954, 64}, 64},
    {"BUS_INCLUSION_WEIGHT", {5018, 64}, 64},
    {"BUS_NT_WEIGHT", {5082, 64}, 64},
    {"BUS_ADD_WEIGHT", {5146, 64}, 64},
    {"BUS_DEDUCT_WEIGHT", {5210, 64}, 64},
    {"BUS_PURE_WEIGHT", {5274, 64}, 64},
    {"BUS_QUALITY_CHECKER", {5338, 64}, 64},
    {"BUS_SETTLE_MAN", {5402, 64}, 64},
    {"BUS_PAYER_MAN", {5466, 64}, 64},
    {"BUS_INPUT_MAN", {5530, 64}, 64},
    {"BUS_ASSAY_BILLNO", {5594, 64}, 64},
    {"BUS_REMARK", {5658, 600}, 600},
    {"BUS_SELT_DEF_NAME1", {6258, 9}, 8},
    {"BUS_SELT_DEF_VALUE1", {6267, 9}, 8},
    {"BUS_SELT_DEF_NAME2", {6276, 9}, 8},
    {"BUS_SELT_DEF_VALUE2", {6285, 9}, 8},
    {"BUS_SELT_DEF_NAME3", {6294, 9}, 8},
    {"BUS_SELT_DEF_VALUE3", {6303, 9}, 8},
    {"BUS_SELT_DEF_NAME4", {6312, 9}, 8},
    {"BUS_SELT_DEF_VALUE4", {6321, 9}, 8},
    {"BUS_SELT_DEF_NAME5", {6330, 9}, 8},
    {"BUS_SELT_DEF_VALUE5", {6339, 9}, 8},
    {"BUS_CAR_NO", {6348, 64}, 64},
    {"BUS_CHECK_WEIGHT", {6412, 64}, 64},
    {"BUS_LAST_NUMBER", {6732, 64}, 64},
    {"BUS_RECENT_NUMBER", {6796, 64}, 64},
    {"BUS_BILLING_CYCLE", {6860, 64}, 64},
    {"BUS_QUOTA", {6924, 64}, 64},
    {"BUS_POPULATION", {6988, 64}, 64},
    {"BUS_CONSUMPTION", {7052, 64}, 64},
    {"BUS_HOUSE_NUMBER", {7116, 64}, 64},
    {"BUS_REMITTING", {7180, 64}, 64},
};
// Counted: 59 entries, less three extra BUS_REMARK and one extra BUS_BANKACCOUNT, gives 55 keys.
static_assert(std::size(kTradePlaces) == 59, "55 keys, four places of BUS_REMARK, two of BUS_BANKACCOUNT");

// Command state values.
enum CommandState : std::uint8_t {
    // This side writes Print, Preview or Query before posting, and Idle after a timeout. The tax
    // invoicing software answers with Done or Failed.
    kStateNone = 0,
    kStatePrint = 1,
    kStateIdle = 2,
    // PostAndWait returns success on Done, and on Failed it returns the code in kLastError.
    kStateDone = 3,
    kStateFailed = 4,
    kStatePreview = 5,
    kStateQuery = 6,
};

// Thread messages to the tax invoicing software.
inline constexpr std::uint32_t WM_INVOICE_PRINT = 2030;
// Posted to the thread id read from kPeerThreadId, right after the matching command state is set.
inline constexpr std::uint32_t WM_INVOICE_PREVIEW = 2031;
inline constexpr std::uint32_t WM_INVOICE_QUERY = 2032;

} // namespace invoice
