/*
 * Tests zv::SharedMemory between processes, using the ipc-peer program started through Peer, and
 * within one process. It also tests the cleanup done by PrivateNamespace and the delivery of
 * thread messages. Each fixture test names its block after the test itself and watches the backing
 * file under /dev/shm, named by SharedMemory::objectName, to see when the block exists and when it
 * is gone. Peer's constructor returns only after the peer has printed its reply, and the peer
 * prints only after writing its byte, so every check that follows sees that write.
 */
#include "ipc/ipc_namespace.h"
#include "ipc/shared_memory.h"
#include "ipc/testing/private_namespace.h"
#include "ipc/thread_messages.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// ipc-peer running with the block; it lets go when its input is closed.
class Peer {
public:
    Peer(const std::string& name, std::size_t size, std::size_t offset, char byte) {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, stdin is the read end of input and stdout the write end of output. The
        // child's copies of the other ends are closed, so closing input_ here is what gives the
        // peer end-of-file.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string sizeText = std::to_string(size), offsetText = std::to_string(offset);
        const std::string byteText(1, byte);
        const char* argv[] = {IPC_PEER,           name.c_str(),     sizeText.c_str(),
                              offsetText.c_str(), byteText.c_str(), nullptr};
        if (posix_spawn(&pid_, IPC_PEER, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        char reply[4] = {};
        // The reply is the block's first byte, '0' for a zero byte, or '-' when the open was
        // refused. If the peer ends without writing anything, firstByte_ stays 0.
        if (::read(output[0], reply, 2) > 0)
            firstByte_ = reply[0];
        ::close(output[0]);
    }
    // After release() has run, pid_ is -1 and both calls do nothing. Otherwise the peer is killed
    // rather than left to end on end-of-file, and release() then reaps it.
    ~Peer() {
        kill();
        release();
    }
    char firstByte() const { return firstByte_; }
    // Closes its input and waits for it to end.
    void release() {
        // Closing input first lets the peer leave its read loop. Without that, the waitpid below
        // would block until the peer is killed.
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void kill() const {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    char firstByte_ = 0;
};

class SharedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A name per test keeps a block left behind by one test from being met by another.
        name = std::string("Local\\Block") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        file = "/dev/shm" + zv::SharedMemory::objectName(name);
    }
    // This member is built with the fixture, before SetUp runs, so the file name in SetUp is
    // computed while the private namespace exists.
    zv::testing::PrivateNamespace ns{"shmtest"};
    std::string name;
    std::filesystem::path file;
};

TEST_F(SharedMemoryTest, TwoProcessesShareAPrivateBlockThatGoesWithTheLastUser) {
    auto block = std::make_unique<zv::SharedMemory>();
    ASSERT_TRUE(block->open(name, 64));
    EXPECT_EQ(block->size(), 64u);
    EXPECT_EQ(block->data()[63], 0) << "zero-filled when new";
    block->data()[0] = 'A';

    // The peer reads offset 0 (expected 'A', written here) and writes 'B' at offset 1 into the
    // same memory.
    Peer peer(name, 64, 1, 'B');
    EXPECT_EQ(peer.firstByte(), 'A');
    EXPECT_EQ(block->data()[1], 'B');
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Dropping this process's opener must leave the file in place while the peer holds the block;
    // releasing the peer, the last user, must remove it.
    block.reset();
    EXPECT_TRUE(std::filesystem::exists(file)) << "the peer still holds it";
    peer.release();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SharedMemoryTest, AKilledLastUserLeavesNothingBehind) {
    {
        Peer peer(name, 64, 0, 'K');
        // '0' means the peer found a zero first byte, that is, a new block.
        ASSERT_EQ(peer.firstByte(), '0');
        peer.kill();
    }
    // SIGKILL stops the peer from letting go, so its file stays. A new opener must still get a
    // zero-filled block, without the 'K' the peer wrote.
    EXPECT_TRUE(std::filesystem::exists(file));
    zv::SharedMemory block;
    ASSERT_TRUE(block.open(name, 64));
    EXPECT_EQ(block.data()[0], 0);
}

TEST_F(SharedMemoryTest, ALiveBlockSmallerThanNeededIsRefused) {
    Peer peer(name, 16, 0, 'S');
    ASSERT_EQ(peer.firstByte(), '0');
    zv::SharedMemory block;
    // The live block holds 16 bytes and 64 are asked for. After the refusal, data() is null;
    // asking for the size the block has succeeds.
    EXPECT_FALSE(block.open(name, 64));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_TRUE(block.open(name, 16));
}

TEST_F(SharedMemoryTest, OpenersInOneProcessShareTheMapping) {
    zv::SharedMemory first;
    zv::SharedMemory second;
    ASSERT_TRUE(first.open(name, 64));
    ASSERT_TRUE(second.open(name, 64));
    // Both openers in one process get the same address, and the file goes only when the second of
    // them closes.
    EXPECT_EQ(first.data(), second.data());
    first.close();
    EXPECT_TRUE(std::filesystem::exists(file));
    second.close();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(TestNamespace, TakesWithItWhatPeersThatEndedFirstLeft) {
    std::filesystem::path block, folder;
    {
        const zv::testing::PrivateNamespace ns("shmtest");
        block = "/dev/shm" + zv::SharedMemory::objectName("Local\\Left");
        // The socket folder is read while the namespace exists; value() throws if there is none.
        folder = zv::ipcSocketFolder().value();
        {
            // The destructor kills this peer at the end of the scope, so the block file outlives
            // it until the namespace ends.
            Peer killed("Local\\Left", 16, 0, 'L');
            ASSERT_EQ(killed.firstByte(), '0');
        }
        EXPECT_TRUE(std::filesystem::exists(block));
    }
    EXPECT_FALSE(std::filesystem::exists(block));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ThreadMessages, ReachTheThreadWhoseIdTheyNameOrAreLostQuietly) {
    const zv::testing::PrivateNamespace ns("msgtest");
    std::uint32_t receiverId = 0;
    std::optional<zv::ThreadMessage> received;
    std::atomic<bool> bound{false};
    std::thread receiver([&] {
        zv::ThreadMessageQueue queue;
        receiverId = queue.threadId();
        bound = true;
        received = queue.receive(std::chrono::seconds(5));
    });
    // receiverId is written before the atomic store to bound, so it is visible here once bound is
    // true.
    while (!bound)
        std::this_thread::yield();
    EXPECT_NE(receiverId, zv::currentThreadId());
    EXPECT_TRUE(zv::postThreadMessage(receiverId, {2030, 1, -7}));
    receiver.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->message, 2030u);
    EXPECT_EQ(received->wParam, 1u);
    EXPECT_EQ(received->lParam, -7);

    EXPECT_FALSE(zv::postThreadMessage(0, {2030, 1, 0}));
    // The queue was destroyed when the receiver thread ended, so the same id no longer has a
    // socket to receive a post.
    EXPECT_FALSE(zv::postThreadMessage(receiverId, {2030, 1, 0})) << "the queue has gone";
}

} // namespace
