#include "Runtime/2D/Sprites/GeneratedSpriteRenderDataList.h"

#include <cstdint>

#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
dynamic_array<SpriteRenderData*>& GetList()
{
    static dynamic_array<SpriteRenderData*> s_List(kMemSprites);
    return s_List;
}

bool IsListedAt(const dynamic_array<SpriteRenderData*>& list, const SpriteRenderData& data, uint32_t slot)
{
    return slot < list.size() && list[slot] == &data;
}
} // namespace

// Every renderer adds its data when made and removes it when destroyed: a search of the list on
// each made a scene of many sprites quadratic to build and to tear down, so each entry knows its
// slot instead.
void AddGeneratedSpriteRenderData(SpriteRenderData& data)
{
    dynamic_array<SpriteRenderData*>& list = GetList();
    if (IsListedAt(list, data, data.m_GeneratedListSlot))
    {
        ReportWarning("Attempt to insert 9Slice RenderData twice");
        return;
    }
    data.m_GeneratedListSlot = uint32_t(list.size());
    list.push_back(&data);
}

void RemoveGeneratedSpriteRenderData(SpriteRenderData& data)
{
    dynamic_array<SpriteRenderData*>& list = GetList();
    const uint32_t slot = data.m_GeneratedListSlot;
    if (!IsListedAt(list, data, slot))
        return;
    SpriteRenderData* last = list.back();
    list[slot] = last;
    last->m_GeneratedListSlot = slot;
    list.pop_back();
    data.m_GeneratedListSlot = SpriteRenderData::kNotInGeneratedList;
    // No storage outlives the last renderer: the list lives as long as the process.
    if (list.empty())
        list.shrink_to_fit();
}

size_t GetGeneratedSpriteRenderDataCount()
{
    return GetList().size();
}

void ReleaseGeneratedSpriteRenderDataBuffers()
{
    for (SpriteRenderData* data : GetList())
        data->ReleaseGPUBuffers();
}
