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

// Keyless frames as they come off the line: every frame follows a pause, given in character times.
struct Paused {
    std::string bytes;
    double pause = 0; // before the first byte
};

class KeylessFrameTest : public FrameBufferTest {
protected:
    // Feeds the pieces in order and returns every cut taken.
    std::vector<std::string> run(const std::vector<Paused>& pieces, const FrameCut& cut, bool rev = false) {
        std::vector<std::string> taken;
        for (const auto& piece : pieces) {
            std::vector<zv::LineGap> gaps;
            if (piece.pause > 0)
                gaps.push_back({0, piece.pause});
            buffer.append(piece.bytes, gaps);
            if (auto weight = buffer.takeNewest(cut, rev))
                taken.push_back(*weight);
        }
        return taken;
    }
};

TEST_F(KeylessFrameTest, FramesStartAfterThePause) {
    const FrameCut cut{"xx", 8, 6};
    // The settings window's example, read in 12-byte blocks that start anywhere in a frame.
    std::string line;
    for (const char* weight : {"3456", "3456", "3456", "3457", "3457"})
        line += std::string("0000|+00") + weight + "000000|+";
    std::vector<Paused> pieces;
    for (std::size_t at = 0; at < line.size(); at += 4) // pieces of 4 bytes; each frame after 30
        pieces.push_back({line.substr(at, 4), at % 20 == 0 ? 30.0 : 0.0});
    EXPECT_EQ(run(pieces, cut), (std::vector<std::string>{"034560", "034570", "034570"}));
    EXPECT_EQ(run({{"0000|+00345", 30}, {"8000000|+"}}, cut), std::vector<std::string>{"034580"});

    buffer.clear(); // reversed: the frame is read backwards from its start after the pause
    EXPECT_EQ(run({{"065430+=", 25}, {"065430+=", 25}, {"065430+=", 25}}, {"xx", 3, 6}, true),
              std::vector<std::string>{"034560"});
}

TEST_F(KeylessFrameTest, DoubtfulStartsShowNothing) {
    const FrameCut cut{"", 1, 6};
    const std::vector<std::vector<Paused>> doubtful{
        // Lengths between pauses differ.
        {{"034560\r\n", 20}, {"034560\r\n\r", 20}, {"034560\r\n", 20}, {"034560\r\n", 20}},
        // A pause inside every frame, as long as the one between frames.
        {{"0345", 20}, {"60\r\n", 20}, {"0345", 20}, {"60\r\n", 20}, {"0345", 20}, {"60\r\n", 20}},
        // The frame differs from the one before in more than digits.
        {{"034560\r\n", 20}, {"034560\r\n", 20}, {"034560\n\r", 20}},
        // More bytes after the frame without a pause.
        {{"034560\r\n", 20}, {"034560\r\n", 20}, {"034560\r\n0", 20}},
        // Too short a pause to part frames.
        {{"034560\r\n", 3}, {"034560\r\n", 3}, {"034560\r\n", 3}, {"034560\r\n", 3}},
        // Starts of halves of frames: the pause is only a small part of the longest seen.
        {{"034560\r\n", 80}, {"0345", 30}, {"60\r\n", 30}, {"0345", 30}, {"60\r\n", 30}, {"0345", 30}},
    };
    for (std::size_t i = 0; i < doubtful.size(); ++i) {
        buffer.clear();
        EXPECT_EQ(run(doubtful[i], cut), std::vector<std::string>{}) << "case " << i;
    }
}

TEST_F(KeylessFrameTest, FramesKeepComingWhenABusyMachineBlursTheTiming) {
    const FrameCut cut{"", 1, 6};
    auto frame = [](int weight) {
        return std::to_string(weight) + "\r\n";
    };
    // Three plain frames, then the line as a busy reader sees it.
    const std::vector<Paused> blurred{
        {frame(100001), 30},
        {frame(100002), 30},
        {frame(100003), 30},
        {frame(100004), 2},                  // the pause seen short: the read before it was late
        {frame(100005) + frame(100006), 55}, // two frames in one burst, the pause between them lost
        {"1000", 30},
        {"07\r\n", 12},       // a short silence inside a frame
        {frame(100008), 500}, // a long pause
        {frame(100009), 30},
    };
    EXPECT_EQ(run(blurred, cut),
              (std::vector<std::string>{"100003", "100004", "100006", "100007", "100008", "100009"}));

    buffer.clear(); // frames after a long pause are told apart as soon as three have come
    EXPECT_EQ(run({{frame(100001), 500}, {frame(100002), 30}, {frame(100003), 30}, {frame(100004), 30}}, cut),
              (std::vector<std::string>{"100003", "100004"}));
}

TEST_F(KeylessFrameTest, ALostByteShowsNothingUntilFramesAreToldApartAgain) {
    const FrameCut cut{"", 1, 6};
    // Frames of digits only, where only the pauses show where they start.
    const std::vector<Paused> line{
        {"10000100", 30}, {"10000200", 30},
        {"10000300", 30}, {"1000040", 30}, // a byte lost: the blocks of eight now straddle the pauses
        {"10000500", 30}, {"10000600", 30},
        {"10000700", 30}, {"10000800", 30},
    };
    EXPECT_EQ(run(line, cut), (std::vector<std::string>{"100003", "100007", "100008"}));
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
