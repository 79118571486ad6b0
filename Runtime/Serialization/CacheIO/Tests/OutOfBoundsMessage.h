#pragma once

// What a block cache reader over a memory source reports when a read runs past its data; the
// reader, transfer and stored-count tests all look for it.
inline constexpr const char* kCorruptedMessage =
    "The file 'MemoryStream' is corrupted! Remove it and launch quelt again!\n[Position out of bounds!]";
