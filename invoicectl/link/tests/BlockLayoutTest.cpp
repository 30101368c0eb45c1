/*
 * Pins down the exchange block's fixed byte layout, BlockView's little-endian number access at
 * unaligned offsets, the GBK-aware text cut, and the peer digest's use of local time. Offsets and
 * widths are literal numbers, so any change to BlockLayout that moves a place fails here. The
 * trade-data places, sorted by offset, must never overlap and must cover exactly bytes 807 to
 * 7244.
 */
#include "link/BlockLayout.h"

#include "link/BlockView.h"
#include "link/PeerDigest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

using namespace invoice;

namespace {

// Each row ties a readable label to a place and to its expected offset and width.
struct Expected {
    const char* name;
    Place actual;
    std::uint32_t offset;
    std::uint32_t width;
};

TEST(BlockLayout, PlacesLieAtTheirOffsetsWithTheirWidths) {
    // Each item occupies 584 bytes, and the 40 items fill 23360 bytes from 8226. For example, item
    // 39's flag lies at 8226 + 39 * 584 = 31002, and item 0's name lies 8 bytes into its item.
    const Expected places[] = {
        {"peer thread id", place::kPeerThreadId, 4, 4},
        {"peer-check state", place::kPeerCheckState, 8, 4},
        {"peer digest", place::kPeerDigest, 12, 16},
        {"command state", place::kCommandState, 28, 1},
        {"invoice type", place::kInvoiceType, 29, 1},
        {"reversed code", place::kReversedCode, 30, 64},
        {"reversed number", place::kReversedNumber, 94, 64},
        {"version", place::kVersion, 158, 64},
        {"buyer name", place::kBuyerName, 222, 201},
        {"buyer tax number", place::kBuyerTaxNo, 423, 64},
        {"buyer card", place::kBuyerCardNo, 487, 64},
        {"buyer contact", place::kBuyerContact, 551, 64},
        {"buyer tel", place::kBuyerTel, 615, 64},
        {"buyer proxy", place::kBuyerProxyNo, 679, 64},
        {"currency name", place::kCurrencyName, 6476, 64},
        {"currency short", place::kCurrencyShort, 6540, 64},
        {"currency sign", place::kCurrencySign, 6604, 64},
        {"exchange rate", place::kCurrencyRate, 6668, 64},
        {"queried code", place::kQueriedCode, 7710, 64},
        {"queried number", place::kQueriedNumber, 7774, 64},
        {"machine code", place::kMachineCode, 7838, 128},
        {"print date", place::kPrintDate, 7966, 192},
        {"operator", place::kOperator, 8158, 64},
        {"item count", place::kItemCount, 8222, 4},
        {"items", place::kItems, 8226, 23360},
        {"total", place::kTotal, 31586, 8},
        {"printed code", place::kPrintedCode, 31594, 64},
        {"printed number", place::kPrintedNumber, 31658, 64},
        {"current code", place::kCurrentCode, 31722, 64},
        {"current number", place::kCurrentNumber, 31786, 64},
        {"last error", place::kLastError, 31850, 4},
        {"tax code", place::kTaxCode, 31854, 64},
        {"item 0 name", item::at(0, item::kName), 8234, 64},
        {"item 0 month", item::at(0, item::kMonth), 8746, 64},
        {"item 39 flag", item::at(39, item::kFlag), 8226 + 39 * 584, 4},
        {"item 39 exattrib3", item::at(39, item::kExtra3), 8226 + 39 * 584 + 456, 64},
    };
    // The label is streamed so that a failing row names itself.
    for (const auto& [name, actual, offset, width] : places) {
        EXPECT_EQ(actual.offset, offset) << name;
        EXPECT_EQ(actual.width, width) << name;
    }
    // The tax code must be the last place of the layout, and the block reserves 1024 bytes beyond
    // the layout.
    EXPECT_EQ(place::kTaxCode.end(), kLayoutSize);
    EXPECT_EQ(kLayoutSize + 1024, kBlockSize);
}

TEST(BlockLayout, TradeDataPlacesFillTheirAreaWithoutOverlap) {
    std::vector<Place> places;
    // A trade key's text limit may not exceed the width of its place.
    for (const TradePlace& trade : kTradePlaces) {
        places.push_back(trade.place);
        EXPECT_LE(trade.limit, trade.place.width) << trade.key;
    }
    // The currency places lie inside the trade-data area, so they join the overlap check.
    for (const Place currency :
         {place::kCurrencyName, place::kCurrencyShort, place::kCurrencySign, place::kCurrencyRate})
        places.push_back(currency);
    // Once the places are sorted by offset, comparing each place with its neighbour is enough to
    // find any overlap.
    std::ranges::sort(places, {}, &Place::offset);
    for (std::size_t i = 1; i < places.size(); ++i)
        EXPECT_LE(places[i - 1].end(), places[i].offset) << "place at " << places[i].offset;
    EXPECT_EQ(places.front().offset, 807u);
    EXPECT_EQ(places.back().end(), 7244u);

    // Keys with more than one place, and the nine-byte settlement places.
    auto placesOf = [](std::string_view key) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        for (const TradePlace& trade : kTradePlaces)
            if (trade.key == key)
                found.emplace_back(trade.place.offset, trade.limit);
        return found;
    };
    EXPECT_EQ(placesOf("BUS_REMARK"), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                          {1071, 199}, {2855, 199}, {3511, 600}, {5658, 600}}));
    EXPECT_EQ(placesOf("BUS_BANKACCOUNT"),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1007, 64}, {4242, 64}}));
    EXPECT_EQ(placesOf("BUS_SELT_DEF_VALUE5"),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{6339, 8}}));
    EXPECT_EQ(placesOf("BUS_REMITTING"), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{7180, 64}}));
}

TEST(BlockView, NumbersAreLittleEndianAtUnalignedOffsets) {
    // The buffer is zero-filled and of full block size, standing in for the shared block.
    std::vector<unsigned char> bytes(kBlockSize);
    const BlockView view(bytes.data());
    view.writeInt(place::kLastError, 0x01020304);
    view.writeDouble(place::kTotal, 1234.5);
    // The lowest byte lands first. Both offsets are unaligned: 31850 is 2 past a multiple of 4,
    // and 31586 is 2 past a multiple of 8.
    EXPECT_EQ(bytes[31850], 0x04);
    EXPECT_EQ(bytes[31853], 0x01);
    const unsigned char double1234_5[] = {0, 0, 0, 0, 0, 0x4a, 0x93, 0x40};
    EXPECT_TRUE(std::equal(std::begin(double1234_5), std::end(double1234_5), bytes.begin() + 31586));
    EXPECT_EQ(view.readInt(place::kLastError), 0x01020304);
    EXPECT_EQ(view.readDouble(place::kTotal), 1234.5);
}

// gbkCutLength gives the byte length of the longest prefix within the limit that does not split a
// lead byte from its trail byte. For example, one ASCII byte plus two-byte characters under limit
// 4 cuts at 3, because the next character would reach byte 5.
TEST(BlockView, TextCutsNeverEndInsideADoubleByteCharacter) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::size_t cut;
    } cases[] = {
        {"abcdef", 4, 4},
        {"\xd6\xd0\xce\xc4", 4, 4},  // two characters fit
        {"a\xd6\xd0\xce\xc4", 4, 3}, // the second would end past the limit
        {"\xd6", 4, 1},              // a lone lead byte counts as one
        {"\xd6<abc", 2, 2},          // a lead byte before a non-trail byte is a character alone
        {"\x81\x7f", 1, 1},          // 0x7f is no trail byte
    };
    for (const auto& [text, limit, cut] : cases)
        EXPECT_EQ(gbkCutLength(text, limit), cut) << text;
}

} // namespace

namespace {

// The POSIX TZ string fixes UTC+8 without needing time-zone files. The chosen moment falls on the
// next local day, so the date text must follow local time rather than UTC. TZ is cleared
// afterwards so that later tests do not inherit it.
TEST(PeerDigest, IsTheMd5OfTheLocalDate) {
    ::setenv("TZ", "CST-8", 1); // UTC+8, without the time zone files
    ::tzset();
    // 16:30 UTC on 13 December is already the 14th in Beijing.
    const auto when = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13) + std::chrono::hours(16) +
                      std::chrono::minutes(30);
    EXPECT_EQ(invoice::localDateText(when), "20261214");
    const invoice::PeerDigest expected = {0xd0, 0x8d, 0x25, 0xa7, 0x42, 0x10, 0xb4, 0x78,
                                          0xcc, 0x72, 0x58, 0x22, 0x8f, 0x2c, 0xa8, 0x0d};
    EXPECT_EQ(invoice::peerDigest(when), expected);
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
