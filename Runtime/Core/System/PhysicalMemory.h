#pragma once
// How much memory the machine has, for choices that only pay off with enough of it (the graphics
// capabilities turn the deferred render loops off on small machines).
#include <cstdint>

/// The machine's physical memory in MB (what the kernel reports as MemTotal), at least 64: a
/// machine that cannot be asked counts as the smallest one. Any thread.
int64_t GetPhysicalMemoryMB();
