#include "Runtime/Core/Plugins/PluginCallbacks.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
struct PluginCallbackEntry
{
    void* library;
    QueltRenderingExtEventFunction renderingEvent;
    QueltRenderingExtQueryFunction renderingQuery;
};

using PluginCallbackList = dynamic_array<PluginCallbackEntry>;

PluginCallbackList* s_PluginCallbacks = nullptr;
PluginCallbackIssuer s_PluginCallbackIssuer = nullptr;

PluginCallbackList* GetPluginCallbackList()
{
    if (s_PluginCallbacks == nullptr)
    {
        void* block = AllocateMemory(sizeof(PluginCallbackList), alignof(PluginCallbackList), kMemDynamicArray,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (block != nullptr)
            s_PluginCallbacks = new (block) PluginCallbackList(kMemDynamicArray);
    }
    return s_PluginCallbacks;
}

void DestroyPluginCallbackList(void*)
{
    if (s_PluginCallbacks == nullptr)
        return;
    s_PluginCallbacks->~PluginCallbackList();
    FreeMemory(s_PluginCallbacks, kMemDynamicArray);
    s_PluginCallbacks = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PluginCallbackListCleanup(nullptr, &DestroyPluginCallbackList);
} // namespace

void AddPluginCallbacks(void* library, QueltRenderingExtEventFunction renderingEvent,
    QueltRenderingExtQueryFunction renderingQuery)
{
    if (renderingEvent == nullptr && renderingQuery == nullptr)
        return;
    PluginCallbackList* list = GetPluginCallbackList();
    if (list != nullptr)
        list->push_back(PluginCallbackEntry {library, renderingEvent, renderingQuery});
}

void ClearPluginCallbacks()
{
    if (s_PluginCallbacks != nullptr)
        s_PluginCallbacks->clear();
}

void InvokePluginRenderingEvents(int eventId, void* data)
{
    if (s_PluginCallbacks == nullptr)
        return;
    for (const PluginCallbackEntry& entry : *s_PluginCallbacks)
    {
        if (entry.renderingEvent != nullptr)
            entry.renderingEvent(eventId, data);
    }
}

void IssuePluginRenderingEvents(void* data)
{
    if (s_PluginCallbacks == nullptr || s_PluginCallbackIssuer == nullptr)
        return;
    for (const PluginCallbackEntry& entry : *s_PluginCallbacks)
    {
        if (entry.renderingEvent != nullptr)
            s_PluginCallbackIssuer(entry.renderingEvent, data);
    }
}

bool InvokePluginEventCallbacks(int query, int mode)
{
    if (s_PluginCallbacks == nullptr || s_PluginCallbacks->size() == 0)
        return false;
    bool anyAnsweredTrue = false;
    for (const PluginCallbackEntry& entry : *s_PluginCallbacks)
    {
        if (entry.renderingQuery != nullptr && entry.renderingQuery(query))
            anyAnsweredTrue = true;
    }
    if (mode == 0)
        return !anyAnsweredTrue;
    if (mode == 1)
        return anyAnsweredTrue;
    return false;
}

void SetPluginCallbackIssuer(PluginCallbackIssuer issuer)
{
    s_PluginCallbackIssuer = issuer;
}
