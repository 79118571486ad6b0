/*
 * Matches the folder text as a prefix, then checks the boundary, so "Data2/x" is not in "Data"
 * while "data/x" is.
 */
#include "Runtime/FileSystem/PathInFolder.h"

#include <cstring>

#include "Runtime/Memory/Text/TextComparison.h"

bool IsPathInFolder(const char* path, const char* folder)
{
    const size_t pathLength = std::strlen(path);
    const size_t folderLength = std::strlen(folder);
    if (pathLength < folderLength || StrNICmp(path, folder, folderLength) != 0)
        return false;
    // The empty folder is tested first; otherwise folder[folderLength - 1] would read before the
    // text.
    return folderLength == 0 || pathLength == folderLength || path[folderLength] == '/' || folder[folderLength - 1] == '/';
}
