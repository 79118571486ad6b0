#include "Runtime/2D/Sprites/GeneratedSpriteRenderDataList.h"

#include <algorithm>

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
} // namespace

void AddGeneratedSpriteRenderData(SpriteRenderData& data)
{
    dynamic_array<SpriteRenderData*>& list = GetList();
    if (std::find(list.begin(), list.end(), &data) != list.end())
    {
        ReportWarning("Attempt to insert 9Slice RenderData twice");
        return;
    }
    list.push_back(&data);
}

void RemoveGeneratedSpriteRenderData(SpriteRenderData& data)
{
    dynamic_array<SpriteRenderData*>& list = GetList();
    const auto found = std::find(list.begin(), list.end(), &data);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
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
