/*
 * Holds the installed services pointer and gives it out only when both functions are set, so a
 * caller with a non-null result can call either one without a further check.
 */
#include "Runtime/Player/Settings/DefaultCursorServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const DefaultCursorServices*> g_DefaultCursorServices;
}

void SetDefaultCursorServices(const DefaultCursorServices* services)
{
    g_DefaultCursorServices.Set(services);
}

const DefaultCursorServices* GetDefaultCursorServices()
{
    const DefaultCursorServices* services = g_DefaultCursorServices.Get();
    if (services == nullptr || services->m_HasGfxDevice == nullptr || services->m_SetDefaultCursor == nullptr)
        return nullptr;
    return services;
}
