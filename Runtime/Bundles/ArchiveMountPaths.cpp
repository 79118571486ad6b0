/*
 * Builds mount paths by matching the node name's prefix, so a name with none of the known prefixes
 * maps to the bare root.
 */
#include "Runtime/Bundles/ArchiveMountPaths.h"

#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"

core::string GetArchiveMountFolder(const core::string& nodeName)
{
    if (BeginsWith(nodeName.c_str(), "CustomAssetBundle") || BeginsWith(nodeName.c_str(), "CAB"))
        return nodeName + "/";
    // "BuildPlayer-Level1.sharedAssets" gives "BuildPlayer-Level1/": nodes that differ only in
    // extension share one folder.
    if (BeginsWith(nodeName.c_str(), "BuildPlayer"))
        return DeletePathNameExtension(GetLastPathNameComponent(nodeName)) + "/";
    return core::string();
}

core::string GetArchiveMountPath(const core::string& nodeName)
{
    return core::string(kArchiveRedirectRoot) + GetArchiveMountFolder(nodeName);
}
