// Growing a vector or string ahead of appends.
#pragma once

#include <algorithm>
#include <cstddef>

namespace zelkon::editor {

// Room for `extra` more elements without a reallocation later, growing by doubling: a long run of appends
// reallocates rarely, and appends made after it cannot fail for want of memory.
template <class Container>
void growFor(Container& c, std::size_t extra) {
    if (c.size() + extra > c.capacity()) c.reserve(std::max(c.size() + extra, 2 * c.capacity()));
}

}  // namespace zelkon::editor
