#pragma once
// The record a native plug-in's custom blit callback receives from a command buffer: the source's
// device texture ID (0 without a source), the destination's colour surface (null without one) and
// the command's three words. 32 bytes, as the threaded device copies it.
#include <cstdint>

struct RenderSurface;

struct CommandBufferPluginBlitRecord
{
    uint32_t sourceTextureID;
    uint32_t padding0;
    RenderSurface* destinationColorSurface;
    uint32_t command;
    uint32_t commandParam;
    uint32_t commandFlags;
    uint32_t padding1;
};
static_assert(sizeof(CommandBufferPluginBlitRecord) == 32);
