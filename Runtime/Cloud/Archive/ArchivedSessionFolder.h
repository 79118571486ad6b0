#pragma once
// The files of a batch's folder and the operations on them. A file is always written whole: its
// old content is discarded when it is opened for writing.
//
//     e   the event lines in line-file form          s   the session header text
//     g   the protocol selector (absent when empty)  d   empty: dispatched, awaiting removal
#include "Runtime/Memory/Containers/String.h"

class ArchivedSession;
class FileAccessor;

/// Whether the folder holds "d".
bool IsFolderDispatched(const core::string& rootFolder, const core::string& folderName);
/// Creates the empty "d" in the folder.
void SetFolderDispatched(const core::string& rootFolder, const core::string& folderName);

/// Makes sure a file (not a folder) is at the path and opens it cut to zero length.
bool OpenSessionFileForWrite(const core::string& folderPath, const char* fileName, FileAccessor& file);
bool WriteSessionTextFile(const core::string& folderPath, const char* fileName, const core::string& text);
/// False, text unchanged, when the file does not open or is empty.
bool ReadSessionTextFile(const core::string& folderPath, const char* fileName, core::string& text);
/// Deletes the tree at the path; true when no directory is left there.
bool RemoveSessionDirectory(const core::string& path);
/// Deletes one file, overwriting its first byte between two attempts; `locked` tells whether the
/// first attempt met a file another holder had locked. True when the file is gone.
bool DeleteSessionFile(const core::string& folderPath, const char* fileName, uint8_t& locked);
