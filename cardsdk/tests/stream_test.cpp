// The streaming hooks through the two streaming libraries, with test viewers and loopback clients.

#include "encoded_frames.h"
#include "host_fixture.h"
#include "pavento.h"
#include "relvano.h"
#include "sdk/card_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace cadrivo {
namespace {

using namespace status;

// A loopback HTTP client of the streaming server.
class HttpViewer {
public:
    explicit HttpViewer(const std::string& path) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval timeout{5, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(PvntTestPort()));
        EXPECT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        EXPECT_EQ(::send(socket_, request.data(), request.size(), 0), ssize_t(request.size()));
    }
    ~HttpViewer() { ::close(socket_); }
    // The response head (the server has called its callback by then).
    std::string Head() {
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n") && ::recv(socket_, &c, 1, 0) == 1) {
            head.push_back(c);
        }
        return head;
    }
    std::vector<std::uint8_t> Read(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::recv(socket_, bytes.data() + got, count - got, 0);
            if (n <= 0) {
                break;
            }
            got += std::size_t(n);
        }
        bytes.resize(got);
        return bytes;
    }

    // Everything that arrives until nothing more comes for the given time.
    std::vector<std::uint8_t> ReadUntilQuiet(int quietMs) {
        timeval timeout{0, quietMs * 1000};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::vector<std::uint8_t> bytes;
        ReadToEnd(bytes);
        return bytes;
    }
    // Reads what is left; true when the server closed the connection (false on a time-out).
    bool ClosedByTheServer() {
        std::vector<std::uint8_t> ignored;
        return ReadToEnd(ignored);
    }

private:
    // Appends what arrives until the connection ends (true) or a receive times out (false).
    bool ReadToEnd(std::vector<std::uint8_t>& bytes) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(socket_, buffer, sizeof buffer, 0)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return n == 0;
    }

    int socket_ = -1;
};

class Streaming : public HostFixture {
protected:
    void SetUp() override {
        UseCards("[card]\nfunctions = 1\n");
        Bring();
        ASSERT_EQ(OpenChannel(0), kOk);
        channel_ = g_DspList[0]->Channel(0);
        encoded_.Watch(*channel_);
        ASSERT_EQ(StartNetServer(0), kOk);
    }
    void TearDown() override {
        StopNetServer();
        HostFixture::TearDown();
    }
    void Step(int frames) { encoded_.Step(*driver_, frames); }
    RlvnChannelStats Station() {
        RlvnChannelStats stats;
        RlvnTestStats(0, &stats);
        return stats;
    }
    PvntChannelStats Http() {
        PvntChannelStats stats;
        PvntTestStats(0, &stats);
        return stats;
    }

    CVideoChannel* channel_ = nullptr;
    EncodedFrames encoded_;
};

TEST_F(Streaming, StationViewersGetKeyFirstAtACappedRate) {
    int hasAudio = -1;
    EXPECT_EQ(RlvnTestWatch(0, &hasAudio), 1);
    EXPECT_EQ(hasAudio, 1);
    EXPECT_EQ(channel_->EncoderRate(), 650000);
    EXPECT_EQ(channel_->Rate(), 900000);
    Step(2);
    const RlvnChannelStats stats = Station();
    EXPECT_EQ(stats.frames, 2u);
    EXPECT_EQ(stats.firstWasKey, 1);
    EXPECT_EQ(stats.lastInfo[6], 2);  // the latest key frame's flag
    EXPECT_EQ(stats.lastInfo[14], 0); // the latest frame is not one
    EXPECT_EQ(stats.lastInfo[4], 3);  // key-frame sequence: the counter starts at 3
    EXPECT_EQ(stats.lastInfo[12], 4);
    EXPECT_EQ(stats.lastInfo[15], 0xFF);

    EXPECT_EQ(SetMP4Parameters(0, 4), kOk); // the new configured rate, without the cap
    EXPECT_EQ(channel_->EncoderRate(), 1100000);
    EXPECT_EQ(SetMP4Parameters(0, 0), kOk);
    RlvnTestUnwatch(0);
    EXPECT_EQ(channel_->EncoderRate(), 900000);
    // Channels at or above the total are refused.
    EXPECT_EQ(RlvnTestWatch(7, &hasAudio), 0);
    RlvnTestUnwatch(7);
}

TEST_F(Streaming, HttpViewersGetTheElementaryStreamAndAudio) {
    HttpViewer video("/video/0");
    EXPECT_NE(video.Head().find("video/MP4V-ES"), std::string::npos);
    EXPECT_EQ(Http().width, 352);
    EXPECT_EQ(Http().height, 288);
    Step(2);
    const auto start = video.Read(4);
    ASSERT_EQ(start.size(), 4u);
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(start[1], 0);
    EXPECT_EQ(start[2], 1); // an MPEG-4 start code
    EXPECT_EQ(Http().firstWasKey, 1);

    HttpViewer audio("/audio/0");
    EXPECT_NE(audio.Head().find("audio/wav"), std::string::npos);
    const auto wav = audio.Read(44);
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    driver_->StepAudio(2, true);
    EXPECT_EQ(audio.Read(2000).size(), 2000u);

    // A station viewer leaving also ends the HTTP audio.
    int hasAudio = 0;
    RlvnTestWatch(0, &hasAudio);
    RlvnTestUnwatch(0);
    const std::uint32_t blocks = Http().audioBlocks;
    driver_->StepAudio(2, true);
    EXPECT_EQ(Http().audioBlocks, blocks);
}

// A viewer joining between key frames gets every frame from the latest key frame on: the same stream
// as a viewer that was there from the start.
TEST_F(Streaming, ALateViewerStartsAtTheLatestKeyFrame) {
    HttpViewer early("/video/0");
    ASSERT_NE(early.Head().find("video/MP4V-ES"), std::string::npos);
    Step(3);
    HttpViewer late("/video/0");
    ASSERT_NE(late.Head().find("video/MP4V-ES"), std::string::npos);
    Step(1);
    const auto fromStart = early.ReadUntilQuiet(300);
    ASSERT_GT(fromStart.size(), 3u);
    EXPECT_EQ(late.ReadUntilQuiet(300), fromStart);
}

// A host that releases without stopping the servers: they stop before the channels go, so no viewer
// leaving afterwards reaches a channel.
TEST_F(Streaming, ReleaseStopsTheServersBeforeTheChannels) {
    HttpViewer video("/video/0");
    ASSERT_NE(video.Head().find("video/MP4V-ES"), std::string::npos);
    int hasAudio = 0;
    ASSERT_EQ(RlvnTestWatch(0, &hasAudio), 1);
    Step(1);
    ASSERT_EQ(ReleaseResourceEx(), kOk);
    EXPECT_TRUE(video.ClosedByTheServer());
    EXPECT_EQ(RlvnTestPort(), 0);
    EXPECT_EQ(PvntTestPort(), 0);
}

TEST_F(Streaming, AStreamingLibraryThatRefusesFailsTheStart) {
    StopNetServer();
    struct Case {
        const char* refuse;
    } cases[] = {{"start"}, {"channels"}};
    for (const auto& c : cases) {
        setenv("ZV_RELVANO_REFUSE", c.refuse, 1);
        EXPECT_EQ(StartNetServer(0), kNotInitialised) << c.refuse;
        unsetenv("ZV_RELVANO_REFUSE");
    }
    ReleaseResourceEx();
    EXPECT_EQ(StartNetServer(0), kNotInitialised);
    EXPECT_EQ(StopNetServer(), kNotInitialised);
}

} // namespace
} // namespace cadrivo
