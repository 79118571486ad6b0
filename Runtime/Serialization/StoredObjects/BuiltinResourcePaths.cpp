/*
 * Tells whether a path equals either of two built-in resource paths, compared whole and ignoring
 * case.
 */
#include "Runtime/Serialization/StoredObjects/BuiltinResourcePaths.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/TextComparison.h"

bool IsBuiltinResourcesPath(const core::string& path)
{
    return StrICmp(path.c_str(), kDefaultResourcesPath) == 0 || StrICmp(path.c_str(), kEditorResourcesPath) == 0;
}
