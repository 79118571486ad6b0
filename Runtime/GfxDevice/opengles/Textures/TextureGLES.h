#pragma once
// The GL device's record of one engine texture, kept per texture id in the process-wide
// TextureIdMap: the GL name and target, and the format, size and mip count its storage was made
// with. Uploads and render surfaces make the records of their textures; lookups may come from any
// thread (the map's lock, never held across a GL call), records are made and freed by the device
// thread only.
//
//     TextureGLES* texture = GetOrCreateTextureGLES(api, id, GL_TEXTURE_2D);   // has a GL name
//     api.UploadTexture(*texture, format, data, 0, 64, 64, 1, 7);
//     TextureGLES* record = FindTextureGLES(surface->m_TextureID);            // null when none
#include <cstdint>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // GraphicsFormat

class GLApiWrapper;
struct DeviceStateGLES;

struct TextureGLES
{
    /// 0 until a GL name is made.
    uint32_t glName = 0;
    /// Command serial of the last GPU write (image store).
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
    /// GL texture view with the linear format of an sRGB texture; 0 none.
    uint32_t linearView = 0;
    /// `glName` came from a native plug-in (RegisterNativeTexture): it is its owner's, so a
    /// later registration over it does not delete it.
    bool nativeTexture = false;
};

/// The GL target of an engine texture dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array);
/// 0 for any other dimension.
uint32_t GetGLTextureTargetOfDimension(int32_t dimension);

/// The record of the id (map reader lock); null when there is none.
TextureGLES* FindTextureGLES(uint32_t textureID);
/// A new record with the defaults (label "GfxDevice", alignment 16), stored under the id (map
/// writer lock; a record stored meanwhile is replaced, not freed). Null for id 0.
TextureGLES* InsertNewTextureGLES(uint32_t textureID);
/// Frees a record that no map entry names any more.
void FreeTextureGLES(TextureGLES* record);
/// Removes the id's entry and frees its record; the GL texture is not touched.
void EraseTextureGLES(uint32_t textureID);

/// The record of the id, made with the defaults when there is none; no GL name is made.
TextureGLES* GetOrCreateTextureRecordGLES(uint32_t textureID);
/// The record of the id with a GL name: a record without one gets a new name and `target`.
TextureGLES* GetOrCreateTextureGLES(GLApiWrapper& gl, uint32_t textureID, uint32_t target);
/// The mip levels GL storage for `mipCount` levels of the format has: levels smaller than one
/// block are not made, and there is at least one.
int32_t GetGLStorageLevelCount(GraphicsFormat format, int32_t mipCount);
/// Deletes the record's GL texture and its linear view (names become 0), after resetting the
/// device's texture units that hold it; the record stays. `state` may be null (no device record
/// to keep true). Device thread, with a context current that shares the texture.
void ReleaseTextureObjectsGLES(GLApiWrapper& gl, DeviceStateGLES* state, TextureGLES& record);
/// The one way a texture id's GL texture goes: its GL objects as above, then its map entry and
/// record. Nothing for an id without a record.
void DeleteTextureGLES(GLApiWrapper& gl, DeviceStateGLES* state, uint32_t textureID);
/// Generates the mip levels of the id's texture; false (nothing done) without a record. Device
/// thread, with a context current that shares the texture.
bool GenerateTextureMipmapsGLES(GLApiWrapper& gl, uint32_t textureID);
