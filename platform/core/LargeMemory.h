// Zeroed memory for large buffers such as an image's pixels.
#pragma once

#include <cstddef>

// Like calloc; a block of several megabytes is also offered huge pages by
// the system, so that filling it takes hundreds of times fewer page faults
// (a 12-megapixel image: about 9,000 faults fewer). Free it with std::free.
// Answers nullptr when there is no memory.
void* AllocateZeroed(std::size_t Bytes);
