#pragma once
// Test helper: removes a scratch folder tree that lives as long as the program. A test runner ends
// with a quick exit after the engine's heaps are gone, so the removal must not use operator new:
// callers keep the path in a fixed buffer and the tree is walked with the C library alone.
#include <cstdio>
#include <ftw.h>

/// Removes the tree under `path` (a file or a folder); missing entries are ignored.
inline void RemoveFolderTreeNow(const char* path)
{
    if (path[0] == '\0')
        return;
    nftw(path, [](const char* entry, const struct stat*, int, struct FTW*) { return std::remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
