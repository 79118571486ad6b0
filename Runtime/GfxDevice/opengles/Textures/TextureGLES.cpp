/*
 * Maps engine texture ids to heap-allocated records through TextureIdMap and ties each record's
 * lifetime to its GL objects. A record can exist before it has a GL name, so creation runs in two
 * steps: the lookup or insert of the record, then the name on demand. Deletion runs the other way:
 * map entry, GL objects, then memory.
 */
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

#include <algorithm>
#include <new>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h" // DeviceStateGLES, ResetTextureUnit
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

TextureGLES* FindTextureGLES(uint32_t textureID)
{
    return textureID != 0 ? static_cast<TextureGLES*>(TextureIdMap::Find(textureID)) : nullptr;
}

TextureGLES* InsertNewTextureGLES(uint32_t textureID)
{
    if (textureID == 0)
        return nullptr;
    void* memory = AllocateMemory(sizeof(TextureGLES), 16, kMemGfxDevice);
    if (memory == nullptr)
        return nullptr;
    TextureGLES* record = new (memory) TextureGLES();
    if (!TextureIdMap::Insert(textureID, record))
    {
        // The caller gets null, so the new record must be freed here or it would leak.
        FreeTextureGLES(record);
        return nullptr;
    }
    return record;
}

void FreeTextureGLES(TextureGLES* record)
{
    if (record == nullptr)
        return;
    // Placement new built the record, so the destructor is run by hand before the memory goes back
    // under the label it was allocated with.
    record->~TextureGLES();
    FreeMemory(record, kMemGfxDevice);
}

void EraseTextureGLES(uint32_t textureID)
{
    TextureGLES* record = FindTextureGLES(textureID);
    if (record == nullptr)
        return;
    TextureIdMap::Erase(textureID);
    FreeTextureGLES(record);
}

TextureGLES* GetOrCreateTextureRecordGLES(uint32_t textureID)
{
    TextureGLES* record = FindTextureGLES(textureID);
    return record != nullptr ? record : InsertNewTextureGLES(textureID);
}

TextureGLES* GetOrCreateTextureGLES(GLApiWrapper& gl, uint32_t textureID, uint32_t target)
{
    TextureGLES* record = GetOrCreateTextureRecordGLES(textureID);
    // A record that already has a name keeps its old target; the argument is then ignored.
    if (record != nullptr && record->glName == 0)
    {
        record->glName = gl.GenTexture();
        record->target = target;
    }
    return record;
}

void ReleaseTextureObjectsGLES(GLApiWrapper& gl, DeviceStateGLES* state, TextureGLES& record)
{
    // Units are matched by name, so this must come before DeleteTexture overwrites glName.
    if (state != nullptr && IsValidGLName(record.glName))
    {
        // A reported 80 units gives 32, and a negative count gives 0, which skips the loop.
        const int32_t units = std::clamp(GetGpuCapabilities().maxTextureUnits, 0, kGLTextureUnitCount);
        for (int32_t unit = 0; unit < units; ++unit)
            if (state->m_TextureUnits[unit].name == record.glName)
                ResetTextureUnit(state->m_TextureUnits[unit]);
    }
    gl.DeleteTexture(record.glName);
    gl.DeleteTexture(record.linearView);
    // DeleteTexture leaves kGLInvalidName in a name it deletes; only 0 makes
    // GetOrCreateTextureGLES generate a new one.
    record.glName = 0;
    record.linearView = 0;
}

void DeleteTextureGLES(GLApiWrapper& gl, DeviceStateGLES* state, uint32_t textureID)
{
    TextureGLES* record = FindTextureGLES(textureID);
    if (record == nullptr)
        return;
    // The map lets go first, so no other thread finds a record whose texture is going.
    TextureIdMap::Erase(textureID);
    ReleaseTextureObjectsGLES(gl, state, *record);
    FreeTextureGLES(record);
}

bool GenerateTextureMipmapsGLES(GLApiWrapper& gl, uint32_t textureID)
{
    TextureGLES* record = FindTextureGLES(textureID);
    // A record made by GetOrCreateTextureRecordGLES alone still has name 0 and is turned away
    // here.
    if (record == nullptr || !IsValidGLName(record->glName))
        return false;
    gl.GenerateMipmap(record->glName, record->target);
    return true;
}
