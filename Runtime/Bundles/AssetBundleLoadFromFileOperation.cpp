/*
 * Supplies a path and a byte offset to the shared reading load, which either opens the archive
 * where it lies or feeds the file to the converter.
 */
#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Paths/PathNames.h"

void AssetBundleLoadFromFileOperation::SetPath(const core::string& path)
{
    m_Path = path;
    m_DisplayName = GetLastPathNameComponent(path);
}

AssetBundleOpenResult AssetBundleLoadFromFileOperation::OpenSourceInPlace()
{
    return OpenArchiveInPlace(m_Path, m_Offset);
}

bool AssetBundleLoadFromFileOperation::ReadAndConvertSource()
{
    FileAccessor file;
    if (!file.OpenPath(m_Path.c_str(), kFileAccessRead, 0))
        return false;
    // Closed on both outcomes, since the result is kept until after the close.
    const bool result = FeedSource(file, m_Offset);
    file.Close();
    return result;
}
