#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include <new>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/Allocation.h"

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
        FreeTextureGLES(record);
        return nullptr;
    }
    return record;
}

void FreeTextureGLES(TextureGLES* record)
{
    if (record == nullptr)
        return;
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
