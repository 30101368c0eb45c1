#include "odbc/row_array.h"

#include <gtest/gtest.h>
#include <sqlext.h>

namespace zv::odbc::detail {
namespace {

TEST(Chunk, TheDriversLengthIsCappedAtTheRoom) {
    struct Case {
        SQLRETURN rc;
        SQLLEN indicator;
        std::size_t bytes;
        bool last;
    };
    const Case cases[] = {
        {SQL_SUCCESS, 10, 10, true},                // the whole value
        {SQL_SUCCESS_WITH_INFO, 9000, 4095, false}, // more to come
        {SQL_SUCCESS_WITH_INFO, 4095, 4095, true},  // exactly fills the room
        {SQL_SUCCESS_WITH_INFO, SQL_NO_TOTAL, 4095, false},
        {SQL_SUCCESS, SQL_NO_TOTAL, 4095, true},
        {SQL_SUCCESS, 1 << 20, 4095, true}, // a wrong length never reads past the buffer
        {SQL_SUCCESS, -7, 0, true},
    };
    for (const Case& c : cases) {
        const Chunk chunk = chunkOf(c.rc, c.indicator, 4095);
        EXPECT_EQ(chunk.bytes, c.bytes) << c.indicator;
        EXPECT_EQ(chunk.last, c.last) << c.indicator;
    }
}

TEST(Cell, ABoundCellNeverReadsPastItsRoomAndTellsWhenCut) {
    struct Case {
        SQLLEN indicator;
        std::size_t bytes;
        bool truncated;
    };
    const Case cases[] = {
        {0, 0, false},       // the empty text
        {80, 80, false},     // exactly fills the room
        {81, 80, true},      // one byte too many
        {1 << 30, 80, true}, // a wrong length is capped
        {SQL_NO_TOTAL, 80, true},
        {-7, 0, false},
    };
    for (const Case& c : cases) {
        const Cell cell = cellOf(c.indicator, 80);
        EXPECT_EQ(cell.bytes, c.bytes) << c.indicator;
        EXPECT_EQ(cell.truncated, c.truncated) << c.indicator;
    }
}

} // namespace
} // namespace zv::odbc::detail
