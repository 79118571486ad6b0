#pragma once
// The Vulkan device's texture records in the process-wide texture-id table (TextureIdMap.h): an
// id's value is its record, or the placeholder value 1 for an id the render-surface code reserved
// without a record. Id 0 is never stored. The record type is the device's texture class, made with
// the image manager that owns the table (both given by the caller):
//
//     Texture* texture = GetOrCreateTexture<Texture>(id, imageManager);  // null for reserved ids
//     RemoveTexture<Texture>(id);                                        // destroys the record
//
// Written by the device's thread; FindTexture may run on any thread.
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/Memory/Allocation.h"

/// The value that stands for a reserved id without a record.
inline void* const kVKReservedTextureRecord = reinterpret_cast<void*>(uintptr_t(1));

/// The id's record; null for id 0, an absent id and a reserved id.
template <typename Texture>
Texture* FindTexture(uint32_t id)
{
    if (id == 0)
        return nullptr;
    void* value = TextureIdMap::Find(id);
    return value == kVKReservedTextureRecord ? nullptr : static_cast<Texture*>(value);
}

/// The id's record, made (under "GfxDevice", constructed with `owner`) and stored when the id is
/// absent; null for id 0 and for a reserved id, which gets no record.
template <typename Texture, typename Owner>
Texture* GetOrCreateTexture(uint32_t id, Owner& owner)
{
    if (id == 0)
        return nullptr;
    void* value = TextureIdMap::Find(id);
    if (value == kVKReservedTextureRecord)
        return nullptr;
    if (value != nullptr)
        return static_cast<Texture*>(value);
    void* block = AllocateMemoryForLabel(sizeof(Texture), 16, kMemGfxDevice, __FILE__, __LINE__);
    Texture* texture = new (block) Texture(owner);
    if (!TextureIdMap::Insert(id, texture))
    {
        // No table, or an id no texture reaches: nothing may hold the record.
        texture->~Texture();
        FreeMemory(texture, kMemGfxDevice);
        return nullptr;
    }
    return texture;
}

/// Stores the placeholder for the id (inserting it when absent). Id 0 is ignored.
void ReserveTexture(uint32_t id);

/// Forgets the id and destroys its record when it had one; reserved and absent ids destroy nothing.
template <typename Texture>
void RemoveTexture(uint32_t id)
{
    if (id == 0)
        return;
    void* value = TextureIdMap::Find(id);
    if (value == nullptr)
        return;
    TextureIdMap::Erase(id);
    if (value != kVKReservedTextureRecord)
    {
        Texture* texture = static_cast<Texture*>(value);
        texture->~Texture();
        FreeMemory(texture, kMemGfxDevice);
    }
}
