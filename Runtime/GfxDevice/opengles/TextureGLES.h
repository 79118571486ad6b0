#pragma once
// The GL device's record of one engine texture, kept per texture id in the process-wide
// TextureIdMap: the GL name and target, and the format, size and mip count its storage was made
// with. Render surfaces make the records of their textures; lookups may come from any thread
// (the map's lock), records are made and freed by the device thread only.
//
//     TextureGLES* record = FindTextureGLES(surface->m_TextureID);   // null when none
#include <cstdint>

struct TextureGLES
{
    /// 0 until a GL name is made.
    uint32_t glName = 0;
    /// Command serial of the last GPU write (image store).
    uint64_t lastWriteSerial = 0;
    uint32_t target = 0x0DE1; // GL_TEXTURE_2D
    /// Graphics format.
    uint32_t format = 8;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    uint32_t glInternalFormat = 0;
    /// GL texture view with the linear format of an sRGB texture; 0 none.
    uint32_t linearView = 0;
};

/// The record of the id (map reader lock); null when there is none.
TextureGLES* FindTextureGLES(uint32_t textureID);
/// A new record with the defaults (label "GfxDevice", alignment 16), stored under the id (map
/// writer lock; a record stored meanwhile is replaced, not freed). Null for id 0.
TextureGLES* InsertNewTextureGLES(uint32_t textureID);
/// Frees a record that no map entry names any more.
void FreeTextureGLES(TextureGLES* record);
/// Removes the id's entry and frees its record; the GL texture is not touched.
void EraseTextureGLES(uint32_t textureID);
