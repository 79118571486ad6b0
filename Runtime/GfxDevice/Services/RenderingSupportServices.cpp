/*
 * Answers the two capability questions through an installed table, which starts as a default that
 * says no to both.
 */
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
bool AnswerNoRenderingSupport()
{
    return false;
}

// The slot starts with this table rather than null, so the questions below can read a field of
// what Get returns without testing it first.
constexpr RenderingSupportServices kNoRenderingSupport = {AnswerNoRenderingSupport, AnswerNoRenderingSupport};
constinit SeamSlot<const RenderingSupportServices*> g_RenderingSupportServices(&kNoRenderingSupport);
} // namespace

void SetRenderingSupportServices(const RenderingSupportServices* services)
{
    g_RenderingSupportServices.Set(services);
}

bool SupportsShadows()
{
    const RenderingSupportServices* services = g_RenderingSupportServices.Get();
    return services->m_SupportsShadows != nullptr && services->m_SupportsShadows();
}

bool SupportsMotionVectors()
{
    const RenderingSupportServices* services = g_RenderingSupportServices.Get();
    return services->m_SupportsMotionVectors != nullptr && services->m_SupportsMotionVectors();
}
