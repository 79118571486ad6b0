/*
 * Keeps a sorted array of slots that point to separately allocated entries, so one binary search
 * by property id serves both lookup and insertion. Prepare settles the texture and the region
 * without copying the picture; ApplyGrabPassFromMap copies later and reads the entry's flags to
 * decide whether a copy is still due. Both resolve the pass's name in the same way, so what one
 * stores the other finds.
 */
#include "Runtime/Rendering/Shaders/GrabPassMap.h"

#include <algorithm>
#include <new>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

void GrabPassMap::Init(MemLabelIdentifier label)
{
    // Runs before the label changes, because the old entries must be freed under the label they
    // were allocated with.
    Release();
    m_Label = label;
    // The slot array takes the map's label; it is empty here, so nothing moves.
    m_Entries.~dynamic_array();
    ::new (&m_Entries) dynamic_array<Slot>(label);
}

GrabPassEntry* GrabPassMap::Find(int32_t nameID)
{
    const auto slot = std::lower_bound(m_Entries.begin(), m_Entries.end(), nameID,
        [](const Slot& s, int32_t id) { return s.nameID < id; });
    return slot != m_Entries.end() && slot->nameID == nameID ? slot->entry : nullptr;
}

bool GrabPassMap::Prepare(const ShaderPass& pass, Camera& camera)
{
    // Read from the raw name: once resolved, an unnamed pass looks the same as one that names
    // "_GrabTexture" itself.
    const bool unnamed = pass.GetGrabTextureName() == kNonInitializedPropertyId;
    const int32_t nameID = ResolveGrabPassPropertyID(pass.GetGrabTextureName());
    if (Find(nameID) != nullptr)
        return true;
    bool reused = false;
    RenderTexture* texture = camera.GetGrabPassTexture(nameID, unnamed, false, reused);
    if (texture == nullptr)
        return false;
    RenderSurface* surface = texture->GetAntiAliasing() >= 2 ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
    if (surface == nullptr)
        return false;

    void* block = AllocateMemory(sizeof(GrabPassEntry), alignof(GrabPassEntry), m_Label);
    if (block == nullptr)
        return false;
    GrabPassEntry* entry = ::new (block) GrabPassEntry(m_Label);
    entry->colorSurface = surface;
    // No XR device gives the camera an eye target here, so the region is always the camera's rect
    // on its current target.
    const RectInt region = RectfToRectInt(camera.GetCurrentTargetRect());
    entry->x = region.x;
    entry->y = region.y;
    entry->width = region.width;
    entry->height = region.height;
    ClampGrabRect(texture->GetWidth(), texture->GetHeight(), entry->x, entry->y, entry->width, entry->height);
    const TexturePropertyNames names(nameID);
    SetTextureWithScaleOffset(entry->sheet, names, texture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
    entry->flags = uint8_t((unnamed ? kGrabPassEntryUnnamed : 0) | (reused ? kGrabPassEntryCopied : 0));

    const auto position = std::lower_bound(m_Entries.begin(), m_Entries.end(), nameID,
        [](const Slot& s, int32_t id) { return s.nameID < id; });
    // Kept as an index because push_back may move the array and leave the iterator dangling.
    const size_t index = size_t(position - m_Entries.begin());
    if (!m_Entries.push_back(Slot {nameID, entry}))
    {
        // No slot points to the entry yet, so it is destroyed and freed here, before anything
        // reaches the global sheet.
        entry->~GrabPassEntry();
        FreeMemory(entry, m_Label);
        return false;
    }
    // Moves the appended slot into its sorted place: with ids 3 and 8 and a new 5, index is 1, and
    // 3, 8, 5 becomes 3, 5, 8.
    std::rotate(m_Entries.begin() + index, m_Entries.end() - 1, m_Entries.end());
    GetGlobalShaderState().GetGlobalSheet().CopyTexturePropertyFrom(names, entry->sheet);
    return true;
}

void GrabPassMap::Release()
{
    for (const Slot& slot : m_Entries)
    {
        slot.entry->~GrabPassEntry();
        FreeMemory(slot.entry, m_Label);
    }
    // A second Release, such as the destructor's, then finds nothing to free.
    m_Entries.clear();
}

void ApplyGrabPassFromMap(int32_t nameID, ShaderParameterSheet& target, GrabPassMap& map)
{
    const int32_t propertyID = ResolveGrabPassPropertyID(nameID);
    GrabPassEntry* entry = map.Find(propertyID);
    if (entry == nullptr)
        return;
    // True when the copied bit stands alone: flags 2 skips the copy, while 0 (named, not copied
    // yet), 1 and 3 (unnamed) copy.
    const bool namedAndCopied = (entry->flags & (kGrabPassEntryCopied | kGrabPassEntryUnnamed)) == kGrabPassEntryCopied;
    if (!namedAndCopied)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->GrabIntoRenderTexture(entry->colorSurface, nullptr, entry->x, entry->y, entry->width, entry->height);
        entry->flags |= kGrabPassEntryCopied;
    }
    target.CopyTexturePropertyFrom(TexturePropertyNames(propertyID), entry->sheet);
}
