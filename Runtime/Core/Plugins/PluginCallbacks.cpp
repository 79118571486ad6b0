/*
 * Keeps one list entry per registered plug-in, holding its library, event function and query
 * function, and fans calls out to them. The list is created lazily by the first real registration.
 * Readers only look it up, so asking before any plug-in exists allocates nothing. Events take one
 * of two routes: called directly with an event id, or passed one by one to an installed hook that
 * issues them.
 */
#include "Runtime/Core/Plugins/PluginCallbacks.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
struct PluginCallbackEntry
{
    void* library;
    QueltRenderingExtEventFunction renderingEvent;
    QueltRenderingExtQueryFunction renderingQuery;
};

using PluginCallbackList = dynamic_array<PluginCallbackEntry>;

constinit SeamSlot<PluginCallbackIssueHook> s_PluginCallbackIssueSlot;

// Created on first use, destroyed by the runtime clean-up.
LazyGlobalObjectSlot s_PluginCallbacksSlot = {nullptr, kMemDynamicArray, alignof(PluginCallbackList), "PluginCallbackList"};
RegisterRuntimeInitializeAndCleanup s_PluginCallbackListCleanup(nullptr, &DestroyLazyGlobalObject<PluginCallbackList>, 0, &s_PluginCallbacksSlot);

// Null until first use and after the clean-up.
PluginCallbackList* FindPluginCallbackList()
{
    // Doesn't create the list, so each caller must handle null.
    return GetLazyGlobalObject<PluginCallbackList>(s_PluginCallbacksSlot);
}

PluginCallbackList* GetPluginCallbackList()
{
    CreateLazyGlobalObject<PluginCallbackList>(&s_PluginCallbacksSlot);
    return FindPluginCallbackList();
}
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
    PluginCallbackList* list = FindPluginCallbackList();
    if (list != nullptr)
        list->clear();
}

void InvokePluginRenderingEvents(int eventId, void* data)
{
    const PluginCallbackList* list = FindPluginCallbackList();
    if (list == nullptr)
        return;
    for (const PluginCallbackEntry& entry : *list)
    {
        if (entry.renderingEvent != nullptr)
            entry.renderingEvent(eventId, data);
    }
}

void IssuePluginRenderingEvents(void* data)
{
    const PluginCallbackList* list = FindPluginCallbackList();
    const PluginCallbackIssueHook issue = s_PluginCallbackIssueSlot.Get();
    // Without a hook the events are dropped, not queued, so installing one later doesn't replay
    // them.
    if (list == nullptr || issue == nullptr)
        return;
    for (const PluginCallbackEntry& entry : *list)
    {
        if (entry.renderingEvent != nullptr)
            issue(entry.renderingEvent, data);
    }
}

bool InvokePluginEventCallbacks(int query, int mode)
{
    const PluginCallbackList* list = FindPluginCallbackList();
    // Clearing leaves an existing list of size 0, so both tests are needed. Without the size test,
    // mode 0 would answer true for an empty list, as nobody answered true.
    if (list == nullptr || list->size() == 0)
        return false;
    bool anyAnsweredTrue = false;
    for (const PluginCallbackEntry& entry : *list)
    {
        // There is no early exit: a query may have effects inside the plug-in, so later entries
        // are still asked after one has answered true. Entries without a query function count as
        // not answering true.
        if (entry.renderingQuery != nullptr && entry.renderingQuery(query))
            anyAnsweredTrue = true;
    }
    // With answers false and true, mode 0 returns false and mode 1 returns true. With only
    // event-only plug-ins in the list, mode 0 returns true.
    if (mode == 0)
        return !anyAnsweredTrue;
    if (mode == 1)
        return anyAnsweredTrue;
    return false;
}

void SetPluginCallbackIssueHook(PluginCallbackIssueHook hook)
{
    s_PluginCallbackIssueSlot.Set(hook);
}
