#pragma once
// The GL device's record of one engine texture, kept per TextureID in the process-wide texture-id
// map, and the lookups the device makes there. Records are made and freed by the device thread
// only; other threads may find them (the map's own lock guards every lookup, never a GL call).
//
//     TextureGLES* texture = GetOrCreateTextureGLES(api, id, GL_TEXTURE_2D);   // has a GL name
//     api.UploadTexture(*texture, format, data, 0, 64, 64, 1, 7);
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h" // TextureID
#include "Runtime/GfxDevice/GraphicsFormat.h" // GraphicsFormat

class GLApiWrapper;

struct TextureGLES
{
    /// GL texture name; 0 none yet.
    uint32_t glName = 0;
    /// Command serial of the last GPU write through an image binding.
    uint64_t lastWriteSerial = 0;
    uint32_t target = 0x0DE1; // GL_TEXTURE_2D
    /// The graphics format the texture has on this device (after any fallback).
    GraphicsFormat format = kFormatR8G8B8A8_UNorm;
    uint32_t width = 1;
    uint32_t height = 1;
    /// 3D depth or layer count (6 per cube).
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    uint32_t glInternalFormat = 0;
    /// View with the linear format of an sRGB texture; 0 none.
    uint32_t linearView = 0;
};

/// The GL target of an engine texture dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array);
/// 0 for any other dimension.
uint32_t GetGLTextureTargetOfDimension(int32_t dimension);

/// The record of the id; null when there is none.
TextureGLES* FindTextureGLES(TextureID texture);
/// The record of the id, made with the defaults when there is none; no GL name is made.
TextureGLES* GetOrCreateTextureRecordGLES(TextureID texture);
/// The record of the id with a GL name: a record without one gets a new name and `target`.
TextureGLES* GetOrCreateTextureGLES(GLApiWrapper& gl, TextureID texture, uint32_t target);
/// Forgets the id and frees its record (the GL texture is the caller's to delete or keep).
void DestroyTextureRecordGLES(TextureID texture, TextureGLES* record);
/// Generates the mip levels of the id's texture; false (nothing done) without a record. Device
/// thread, with a context current that shares the texture.
bool GenerateTextureMipmapsGLES(GLApiWrapper& gl, TextureID texture);
