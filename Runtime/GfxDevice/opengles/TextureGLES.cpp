/*
 * Keeps one heap-allocated record per texture id in TextureIdMap. Creation has two stages: first a
 * record with default fields, then a GL name and target once a caller asks for them. Freeing a
 * record makes no GL call, so a caller that wants the GL texture deleted has to read glName
 * beforehand.
 */
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <new>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/Memory/Allocation.h"

uint32_t GetGLTextureTargetOfDimension(int32_t dimension)
{
    switch (dimension)
    {
        case 2: return GL_TEXTURE_2D;
        case 3: return GL_TEXTURE_3D;
        case 4: return GL_TEXTURE_CUBE_MAP;
        case 5: return GL_TEXTURE_2D_ARRAY;
        case 6: return GL_TEXTURE_CUBE_MAP_ARRAY;
        default: return 0;
    }
}

TextureGLES* FindTextureGLES(TextureID texture)
{
    return static_cast<TextureGLES*>(TextureIdMap::Find(texture));
}

TextureGLES* GetOrCreateTextureRecordGLES(TextureID texture)
{
    if (TextureGLES* record = FindTextureGLES(texture))
        return record;
    void* block = AllocateMemory(sizeof(TextureGLES), 16, kMemGfxDevice);
    TextureGLES* record = new (block) TextureGLES();
    if (!TextureIdMap::Insert(texture, record))
    {
        // No map (or a reserved id): nothing could find the record again.
        record->~TextureGLES();
        FreeMemory(block, kMemGfxDevice);
        return nullptr;
    }
    return record;
}

TextureGLES* GetOrCreateTextureGLES(GLApiWrapper& gl, TextureID texture, uint32_t target)
{
    TextureGLES* record = GetOrCreateTextureRecordGLES(texture);
    // A glName of 0 means no GL texture exists yet. Once there is a name the target argument is
    // ignored, so the record keeps its first target.
    if (record != nullptr && record->glName == 0)
    {
        record->glName = gl.GenTexture();
        record->target = target;
    }
    return record;
}

void DestroyTextureRecordGLES(TextureID texture, TextureGLES* record)
{
    // The id leaves the map before the memory goes, so a later lookup cannot return a freed
    // record.
    TextureIdMap::Erase(texture);
    if (record == nullptr)
        return;
    record->~TextureGLES();
    FreeMemory(record, kMemGfxDevice);
}

bool GenerateTextureMipmapsGLES(GLApiWrapper& gl, TextureID texture)
{
    TextureGLES* record = FindTextureGLES(texture);
    if (record == nullptr)
        return false;
    gl.GenerateMipmap(record->glName, record->target);
    return true;
}
