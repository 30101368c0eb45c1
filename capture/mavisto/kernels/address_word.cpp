/*
 * Hands out small integer words that stand for addresses, so a pointer can travel as a word and be
 * looked up later; word 0 resolves to null, and a null address gets word 0. Word w is slot w - 1
 * in a table of 4096 chunks of 1024 atomic slots. Chunks are created on first use and never freed,
 * so lookups take no lock, while allocation, release and the permanent map share one mutex.
 * AddressSlot owns a word for its lifetime, and PermanentAddressWord gives an address one word
 * that is never released.
 */
#include "kernels/address_word.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace mavisto {
namespace {

constexpr std::uint32_t kChunkBits = 10;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = 4096; // 4M slots

struct Chunk {
    std::array<std::atomic<void*>, kChunkSize> slots{};
};

class AddressTable {
public:
    void* Resolve(AddressWord word) const {
        if (word == 0) {
            return nullptr;
        }
        const std::uint32_t index = word - 1;
        // E.g. word 1025 is index 1024: chunk 1, slot 0. A chunk not yet created reads as null.
        const Chunk* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
        return chunk ? chunk->slots[index & (kChunkSize - 1)].load(std::memory_order_acquire) : nullptr;
    }

    // The word must come from Allocate, which has created its chunk.
    void Store(AddressWord word, const void* address) {
        const std::uint32_t index = word - 1;
        chunks_[index >> kChunkBits]
            .load(std::memory_order_acquire)
            ->slots[index & (kChunkSize - 1)]
            .store(const_cast<void*>(address), std::memory_order_release);
    }

    AddressWord Allocate() {
        std::lock_guard lock(mutex_);
        // Released words are reused, the latest first, before new ones are taken; throws once all
        // 4096 x 1024 are out.
        if (!free_.empty()) {
            const AddressWord word = free_.back();
            free_.pop_back();
            return word;
        }
        if (used_ == kChunkSize * kChunkCount) {
            throw std::bad_alloc();
        }
        const std::uint32_t index = used_++;
        auto& chunk = chunks_[index >> kChunkBits];
        // Chunks are created only under the mutex, so a relaxed load suffices here; the release
        // store lets Resolve's acquire load see a built chunk whose slots start null.
        if (!chunk.load(std::memory_order_relaxed)) {
            chunk.store(new Chunk, std::memory_order_release); // lives for the process
        }
        return index + 1;
    }

    void Release(AddressWord word) {
        // Clears the slot before the word can be reused, so a stale copy resolves to null until a
        // new owner sets it.
        Store(word, nullptr);
        std::lock_guard lock(mutex_);
        free_.push_back(word);
    }

    AddressWord Permanent(const void* address) {
        {
            std::lock_guard lock(mutex_);
            if (auto it = permanent_.find(address); it != permanent_.end()) {
                return it->second;
            }
        }
        // Allocate takes the mutex itself, so it is called with the lock dropped.
        const AddressWord word = Allocate();
        Store(word, address);
        std::lock_guard lock(mutex_);
        auto [it, inserted] = permanent_.emplace(address, word);
        if (!inserted) { // another thread registered it meanwhile
            free_.push_back(word);
        }
        return it->second;
    }

private:
    std::array<std::atomic<Chunk*>, kChunkCount> chunks_{};
    std::mutex mutex_;
    std::uint32_t used_ = 0;
    std::vector<AddressWord> free_;
    std::unordered_map<const void*, AddressWord> permanent_;
};

AddressTable& Table() {
    static AddressTable* table = new AddressTable; // never destroyed: slots may be used during exit
    return *table;
}

} // namespace

void* ResolveAddressWord(AddressWord word) {
    return Table().Resolve(word);
}

AddressWord PermanentAddressWord(const void* address) {
    return address ? Table().Permanent(address) : 0;
}

AddressSlot::AddressSlot() : word_(Table().Allocate()) {}

AddressSlot::~AddressSlot() {
    Table().Release(word_);
}

void AddressSlot::Set(const void* address) {
    Table().Store(word_, address);
}

} // namespace mavisto
