// Messages posted to a thread of another process by its thread id. The receiving thread binds a
// datagram socket named by its id in a folder of the user's own (mode 0700); a post to a thread
// without one is lost without a word, as a post to a thread without a message queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace zv {

struct ThreadMessage {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
};

// The kernel's id of the calling thread.
std::uint32_t currentThreadId();

// False when the message could not be handed over (no such receiver, its queue full, thread id 0).
bool postThreadMessage(std::uint32_t threadId, const ThreadMessage& message);

// The message queue of the thread that constructs it.
class ThreadMessageQueue {
public:
    // Throws std::system_error when the socket cannot be made.
    ThreadMessageQueue();
    ~ThreadMessageQueue();
    ThreadMessageQueue(const ThreadMessageQueue&) = delete;
    ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

    std::uint32_t threadId() const { return threadId_; }
    // The next message, or nothing when none came within timeout.
    std::optional<ThreadMessage> receive(std::chrono::milliseconds timeout);

private:
    std::uint32_t threadId_;
    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace zv
