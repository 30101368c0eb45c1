// Reading a serial port on a thread of its own, so that the silences of the line are timed where the
// bytes arrive and not when a busy event loop gets round to them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>

namespace zv {

class LineReader {
public:
    // Called on the reader's thread for every chunk read: the bytes and the silence of the line
    // before the first of them, in character times. The silence is what the time since the previous
    // chunk leaves after the chunk's own line time, so bytes that a driver or a late reader hands
    // over in bursts do not count as silence.
    using Sink = std::function<void(std::string_view bytes, double silence)>;
    // Called on the reader's thread, once, when the line is gone (unplugged adapter, closed peer).
    using Failure = std::function<void(std::error_code)>;

    // Starts reading `fd`, which stays owned by the caller and must outlive the reader.
    LineReader(int fd, std::chrono::nanoseconds characterTime, Sink sink, Failure failure);
    ~LineReader(); // stops and waits for the thread
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    void setCharacterTime(std::chrono::nanoseconds characterTime) { characterTime_ = characterTime.count(); }

private:
    void run(std::stop_token stop);

    int fd_;
    int wake_ = -1; // eventfd that ends a wait for bytes
    std::atomic<std::chrono::nanoseconds::rep> characterTime_;
    Sink sink_;
    Failure failure_;
    std::jthread thread_;
};

} // namespace zv
