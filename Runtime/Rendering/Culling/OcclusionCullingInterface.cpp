#include "Runtime/Rendering/Culling/OcclusionCullingInterface.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the null back end's.
constinit OcclusionCullingInterface s_NullOcclusionCulling;
constinit SeamSlot<OcclusionCullingInterface*> s_OcclusionCullingSlot{&s_NullOcclusionCulling};
} // namespace

void SetOcclusionCullingInterface(OcclusionCullingInterface* backEnd)
{
    s_OcclusionCullingSlot.Set(backEnd);
}

OcclusionCullingInterface& GetOcclusionCullingInterface()
{
    return *s_OcclusionCullingSlot.Get();
}
