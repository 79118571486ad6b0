#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
bool IsBuiltinResourcesName(const core::string& path, const char* name)
{
    // The length too: a text with a terminator inside would otherwise pass for the name.
    return path.size() == std::strlen(name) && StrICmp(path.c_str(), name) == 0;
}
} // namespace

bool IsBuiltinResourcesPath(const core::string& path)
{
    return IsBuiltinResourcesName(path, kDefaultResourcesPath) || IsBuiltinResourcesName(path, kEditorResourcesPath);
}
