/*
 * Holds the line subsystem's services pointer in one constant-initialized slot, which is therefore
 * ready before the constructors of other static objects run.
 */
#include "Runtime/Rendering/Renderers/LineTrailRendererServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<LineTrailRendererServices*> s_LineTrailRendererSlot;
} // namespace

LineTrailRendererServices::~LineTrailRendererServices() = default;

void SetLineTrailRendererServices(LineTrailRendererServices* services)
{
    s_LineTrailRendererSlot.Set(services);
}

LineTrailRendererServices* GetLineTrailRendererServices()
{
    return s_LineTrailRendererSlot.Get();
}
