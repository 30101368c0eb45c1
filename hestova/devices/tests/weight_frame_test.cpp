#include "WeightFrame.h"
#include "WeightReceiver.h"

#include <gtest/gtest.h>

namespace hestova {
namespace {

struct CutCase {
    std::string text, key;
    int start, length;
    std::string expected;
};

TEST(ExtractWeight, CutTable) {
    const CutCase cases[] = {
        {"0000|+003456000000|+", "xx", 8, 6, "034560"},          // key absent: count from the frame's start
        {"A1,+034560B", ",", 3, 6, "034560"},                    // key present: it is position 1
        {"ww034560kg", "xx", 3, 6, "034560"},                    // default key
        {"+034560", "+", 2, 6, "034560"},                        // a reversed 065430+
        {"abcdef", "", 2, 3, "bcd"},                             // empty key
        {"A,1,2", ",", 2, 1, "1"},                               // first occurrence wins
        {"abc", "", 4, 2, ""},                                   // start just past the end
        {"abc", "", 9, 2, ""},                                   // start far beyond the end
        {"abc", "", 2, 10, "bc"},                                // length beyond the end: the rest
        {"abc", "", 0, 2, "ab"},                                 // start 0 drops nothing
        {"abc", "", -3, 2, "ab"},                                // negative start drops nothing
        {"abc", "", 1, 0, ""},                                   // length 0
        {"\x02\xb0+034560\x03", "+", 2, 6, "034560"},            // control and high bytes stay single bytes
        {"\xd6\xd8\xc1\xbf:012345", "\xc1\xbf", 4, 6, "012345"}, // multi-byte GBK key
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractWeight(c.text, {c.key, c.start, c.length}), c.expected)
            << c.text << " key=" << c.key << " start=" << c.start << " len=" << c.length;
}

TEST(ExtractWeight, ReversedIndicator) {
    EXPECT_EQ(extractWeight(reversed("065430+"), {"+", 2, 6}), "034560");
}

TEST(WeightText, WholeKilograms) {
    for (const char* good : {"034560", "0", "+034560", "-120", "  3456"})
        EXPECT_TRUE(isWeightText(good)) << good;
    for (const char* bad : {"", " ", "+", "03#4x0", "0345.6", "3456 ", "034560B", "- 12"})
        EXPECT_FALSE(isWeightText(bad)) << bad;
}

class FrameBufferTest : public testing::Test {
protected:
    std::optional<std::string> feed(std::string_view bytes, const FrameCut& cut, bool rev = false) {
        buffer.append(bytes);
        return buffer.takeNewest(cut, rev);
    }
    WeightFrameBuffer buffer;
};

TEST_F(FrameBufferTest, KeyedFrameSplitAcrossReads) {
    const FrameCut cut{",", 3, 6};
    EXPECT_EQ(feed("A1,+03", cut), std::nullopt);
    EXPECT_EQ(feed("4560B", cut), "034560");
    EXPECT_EQ(feed("A1,+0", cut), std::nullopt);
    EXPECT_EQ(feed("34570BA1,+03", cut), "034570");
    EXPECT_EQ(feed("4580B", cut), "034580");
}

TEST_F(FrameBufferTest, UnkeyedFrameSplitAcrossReads) {
    const FrameCut cut{"xx", 8, 6};
    EXPECT_EQ(feed("0000|+0034", cut), std::nullopt);
    EXPECT_EQ(feed("56000000|+", cut), "034560");
    EXPECT_EQ(buffer.size(), 0u);
}

TEST_F(FrameBufferTest, NewestOfSeveralFramesWins) {
    EXPECT_EQ(feed("A1,+034560BA1,+034570BA1,+03", {",", 3, 6}), "034570");
    EXPECT_EQ(feed("4580B", {",", 3, 6}), "034580");
}

TEST_F(FrameBufferTest, StartInTheMiddleOfAFrame) {
    const FrameCut cut{",", 3, 6};
    EXPECT_EQ(feed("560BA1,+03", cut), std::nullopt);
    EXPECT_EQ(feed("4560B", cut), "034560");
}

TEST_F(FrameBufferTest, ReversedStreamKeepsTheNewerPartialFrame) {
    const FrameCut cut{"+", 2, 6};
    EXPECT_EQ(feed("0654", cut, true), std::nullopt);
    EXPECT_EQ(feed("30+0654", cut, true), "034560");
    EXPECT_EQ(feed("40+", cut, true), "044560");
    EXPECT_EQ(feed("065450+065460+", cut, true), "064560");
    EXPECT_EQ(feed("30+065", cut, true), std::nullopt); // older bytes of that frame never came
    EXPECT_EQ(feed("470+", cut, true), "074560");
}

TEST_F(FrameBufferTest, BufferStaysBounded) {
    const FrameCut cut{",", 3, 6};
    for (int i = 0; i < 2000; ++i)
        feed("A1,+0", cut);
    EXPECT_LE(buffer.size(), WeightFrameBuffer::capacity);
}

TEST(WeightReceiver, ShowsOnlyWholeReadings) {
    WeightReceiver receiver;
    const FrameFields fields{3, 6, 0};
    const FrameCut cut{",", 3, 6};
    auto out = receiver.receive("A1,+034560B", fields, cut);
    EXPECT_EQ(out.action, WeightReceiver::Action::ShowWeight);
    EXPECT_EQ(out.weight, "034560");
    EXPECT_EQ(receiver.receive("A1,+03#4x0B", fields, cut).action, WeightReceiver::Action::None);
    EXPECT_EQ(receiver.receive("A1,+0", fields, cut).action, WeightReceiver::Action::None);
    out = receiver.receive("34570B", fields, cut);
    EXPECT_EQ(out.weight, "034570");
}

TEST(WeightReceiver, ReversedFields) {
    WeightReceiver receiver;
    auto out = receiver.receive("065430+", {2, 6, 1}, {"+", 2, 6});
    EXPECT_EQ(out.action, WeightReceiver::Action::ShowWeight);
    EXPECT_EQ(out.weight, "034560");
}

TEST(WeightReceiver, BadSettingsReportedOncePerFailure) {
    WeightReceiver receiver;
    const FrameCut cut{",", 3, 6};
    for (FrameFields bad : {FrameFields{0, 6, 0}, FrameFields{3, 0, 0}}) {
        receiver.reset();
        EXPECT_EQ(receiver.receive("A1,+034560B", bad, cut).action,
                  WeightReceiver::Action::ReportBadSettings);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(receiver.receive("A1,+034560B", bad, cut).action, WeightReceiver::Action::None);
    }
    EXPECT_EQ(receiver.receive("A1,+034560B", {3, 6, 0}, cut).action, WeightReceiver::Action::ShowWeight);
    EXPECT_EQ(receiver.receive("A1,+034560B", {0, 6, 0}, cut).action,
              WeightReceiver::Action::ReportBadSettings);
}

} // namespace
} // namespace hestova
