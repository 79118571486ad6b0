/*
 * Keeps one process-wide pointer in a constant-initialized slot, ready before dynamic initializers
 * run; callers share the installer's struct, not a copy.
 */
#include "Runtime/Player/Loading/TextureUploadServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const TextureUploadServices*> g_TextureUploadServices;
}

void SetTextureUploadServices(const TextureUploadServices* services)
{
    g_TextureUploadServices.Set(services);
}

const TextureUploadServices* GetTextureUploadServices()
{
    return g_TextureUploadServices.Get();
}
