#pragma once
// How large the processor's last cache level is, for code that writes more than fits in it and
// would otherwise pay for lines that leave the cache before anything reads them.
#include <cstdint>

/// The size in bytes of the largest data cache the system reports (the third level, else the
/// second); 8 MiB when it reports none. Asked once; any thread.
int64_t GetLastLevelCacheBytes();
