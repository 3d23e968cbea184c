// Page buffers: bytes kept through growth, whole pages given back and only those, and pages taken back
// by a write with the bytes around them unchanged.
#include <gtest/gtest.h>

#include <string>

#include "system/memory.h"

using zelkon::sys::PageBuffer;

namespace {

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>('a' + k * 7 % 26);
    return s;
}

TEST(PageBuffer, GrowsKeepingItsBytes) {
    PageBuffer b;
    EXPECT_EQ(b.size(), 0u);
    const std::string text = pattern(3 * PageBuffer::pageBytes() + 11);
    b.reserve(10);
    ASSERT_GE(b.capacity(), 10u);
    EXPECT_EQ(b.capacity() % PageBuffer::pageBytes(), 0u);
    b.resize(10);
    text.copy(b.data(), 10);
    b.reserve(text.size());
    b.resize(text.size());
    text.copy(b.data() + 10, text.size() - 10, 10);
    EXPECT_EQ(b.view(), text);
    PageBuffer moved(std::move(b));
    EXPECT_EQ(moved.view(), text);
    EXPECT_EQ(b.size(), 0u);
}

TEST(PageBuffer, GivesBackWholePagesOnlyAndTakesThemBackWhenWritten) {
    const std::size_t page = PageBuffer::pageBytes();
    const std::string text = pattern(6 * page);
    PageBuffer b;
    b.reserve(text.size());
    b.resize(text.size());
    text.copy(b.data(), text.size());
    const std::size_t full = b.residentBytes();

    // From the middle of page 1 to the middle of page 4: pages 2 and 3 go, 1 and 4 stay whole.
    b.giveBack(b.data() + page + page / 2, 3 * page);
    EXPECT_EQ(b.residentBytes(), full - 2 * page);
    EXPECT_FALSE(b.givenBack(b.data() + page));
    EXPECT_TRUE(b.givenBack(b.data() + 2 * page));
    EXPECT_TRUE(b.givenBack(b.data() + 4 * page - 1));
    EXPECT_FALSE(b.givenBack(b.data() + 4 * page));
    EXPECT_EQ(b.view().substr(0, 2 * page), std::string_view(text).substr(0, 2 * page));
    EXPECT_EQ(b.view().substr(4 * page), std::string_view(text).substr(4 * page));
    // Giving back again counts nothing twice.
    b.giveBack(b.data(), 4 * page);
    EXPECT_EQ(b.residentBytes(), full - 4 * page);

    // A write across pages 1 (given back) and 4 (kept): page 1 comes back, its other bytes are gone.
    const std::string_view put = std::string_view(text).substr(page + 10, 3 * page);
    ASSERT_TRUE(b.rewrite(b.data() + page + 10, put));
    EXPECT_FALSE(b.givenBack(b.data() + page));
    EXPECT_FALSE(b.givenBack(b.data() + 3 * page));
    EXPECT_TRUE(b.givenBack(b.data()));
    EXPECT_EQ(b.residentBytes(), full - page);
    EXPECT_EQ(b.view().substr(page + 10, 3 * page), put);
    EXPECT_EQ(b.view().substr(4 * page), std::string_view(text).substr(4 * page));

    // Growing keeps what was given back given back.
    b.reserve(20 * page);
    EXPECT_TRUE(b.givenBack(b.data()));
    EXPECT_EQ(b.view().substr(page + 10, 3 * page), put);
}

}  // namespace
