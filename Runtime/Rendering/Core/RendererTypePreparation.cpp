/*
 * Keeps a fixed-size list of callbacks for each component renderer type and runs the list of one
 * renderer's type on request. Registration appends and removal closes the gap, so callbacks run in
 * the order they were registered. The lists are global and have no lock, so all three functions
 * rely on being called from one thread.
 */
#include "Runtime/Rendering/Core/RendererTypePreparation.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Core/RendererInterface.h"

namespace
{
struct PreparationEntry
{
    RendererTypePreparationCallback m_Callback = nullptr;
    void* m_UserData = nullptr;
};

struct PreparationList
{
    PreparationEntry m_Entries[kRendererTypePreparationCapacity];
    int32_t m_Count = 0;
};

PreparationList g_PreparationLists[kRendererTypeLastComponent + 1];
} // namespace

bool RegisterRendererTypePreparation(uint32_t type, RendererTypePreparationCallback callback, void* userData)
{
    // A pair registered twice is stored and run twice, and needs two removals. A null callback is
    // refused here because the invoking loop calls each entry unchecked.
    if (type > kRendererTypeLastComponent || callback == nullptr)
    {
        ReportError("Renderer preparation callbacks exist for renderer types 0 to 10 only.");
        return false;
    }
    PreparationList& list = g_PreparationLists[type];
    if (list.m_Count == kRendererTypePreparationCapacity)
    {
        ReportError("Too many renderer preparation callbacks for one renderer type.");
        return false;
    }
    list.m_Entries[list.m_Count++] = {callback, userData};
    return true;
}

bool UnregisterRendererTypePreparation(uint32_t type, RendererTypePreparationCallback callback, void* userData)
{
    if (type > kRendererTypeLastComponent)
        return false;
    PreparationList& list = g_PreparationLists[type];
    for (int32_t i = 0; i < list.m_Count; ++i)
    {
        if (list.m_Entries[i].m_Callback == callback && list.m_Entries[i].m_UserData == userData)
        {
            // Shifts later entries down to keep the run order: with 4 entries and i = 1, entries 2
            // and 3 move to 1 and 2 and the count becomes 3.
            for (int32_t j = i + 1; j < list.m_Count; ++j)
                list.m_Entries[j - 1] = list.m_Entries[j];
            --list.m_Count;
            return true;
        }
    }
    return false;
}

void InvokeRendererTypePreparation(RendererInterface& renderer)
{
    const uint32_t type = renderer.GetRendererType();
    if (type > kRendererTypeLastComponent)
        return;
    // No camera type exists yet to give culling parameters: the callbacks see none and the identity.
    RendererInterface* const renderers[1] = {&renderer};
    const PreparationList& list = g_PreparationLists[type];
    for (int32_t i = 0; i < list.m_Count; ++i)
        list.m_Entries[i].m_Callback(list.m_Entries[i].m_UserData, renderers, 1, nullptr, Matrix4x4f::identity);
}
