#pragma once

#include <cstdint>

namespace mavisto {

// The fixed-layout records (DeinterlaceInfo, FieldPicture, DeinterlaceMethodRecord) hold 32-bit words.
// An address in such a record is an address word: a process-wide slot number (0 = null) that resolves
// to the address the slot holds.
using AddressWord = std::uint32_t;

void* ResolveAddressWord(AddressWord word);

template <class T>
T* ResolveAs(AddressWord word) {
    return static_cast<T*>(ResolveAddressWord(word));
}

template <class Fn>
Fn ResolveFunction(AddressWord word) {
    return reinterpret_cast<Fn>(ResolveAddressWord(word));
}

// Word of an address that stays valid for the whole process (code, constant data); the same address
// always gets the same word.
AddressWord PermanentAddressWord(const void* address);

template <class Fn>
AddressWord FunctionWord(Fn fn) {
    return fn ? PermanentAddressWord(reinterpret_cast<const void*>(fn)) : 0;
}

// A slot owned by one object; its address can change at any time (for example per output frame).
class AddressSlot {
public:
    AddressSlot();
    explicit AddressSlot(const void* address) : AddressSlot() { Set(address); }
    ~AddressSlot();
    AddressSlot(const AddressSlot&) = delete;
    AddressSlot& operator=(const AddressSlot&) = delete;

    void Set(const void* address);
    void* Get() const { return ResolveAddressWord(word_); }
    AddressWord Word() const { return word_; }

private:
    AddressWord word_;
};

} // namespace mavisto
