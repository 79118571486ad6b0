#pragma once
// Copying one file's bytes between two entries of any handlers through two accessors, in chunks of
// at most 64 KiB. The calling thread; one call per pair of entries.
class FileEntry;

/// Opens the source for reading and the destination for writing (created or truncated) and copies
/// every byte; true when all were written and the destination closed cleanly. An empty source
/// gives an empty destination.
bool CopyFileContents(const FileEntry& source, const FileEntry& destination);
