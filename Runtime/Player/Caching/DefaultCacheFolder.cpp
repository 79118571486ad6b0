/*
 * Assignment replaces whatever the caller's string held, and the returned reference is that same
 * string.
 */
#include "Runtime/Player/Caching/DefaultCacheFolder.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"

core::string& GetDefaultCacheFolder(core::string& folder)
{
    folder = GetUserCacheFolder();
    return folder;
}
