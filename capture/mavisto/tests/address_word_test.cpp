/*
 * Checks that a slot's word resolves to the pointer the slot holds now, and that permanent words
 * repeat per pointer, with null giving zero.
 */
#include "kernels/address_word.h"

#include <gtest/gtest.h>

namespace mavisto {
namespace {

TEST(AddressWords, SlotsResolveAndAreReused) {
    int a = 0, b = 0;
    AddressWord word;
    {
        AddressSlot slot(&a);
        word = slot.Word();
        EXPECT_NE(word, 0u);
        EXPECT_EQ(ResolveAs<int>(word), &a);
        slot.Set(&b);
        EXPECT_EQ(ResolveAs<int>(word), &b);
    }
    // The word outlives its slot here, so resolving it afterwards must give null, as word 0 does.
    EXPECT_EQ(ResolveAddressWord(word), nullptr);
    EXPECT_EQ(ResolveAddressWord(0), nullptr);
    EXPECT_EQ(PermanentAddressWord(&a), PermanentAddressWord(&a));
    EXPECT_EQ(PermanentAddressWord(nullptr), 0u);
}

} // namespace
} // namespace mavisto
