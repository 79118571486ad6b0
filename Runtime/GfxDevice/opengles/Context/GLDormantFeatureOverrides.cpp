/*
 * Keeps a bare pointer to the caller's overrides and applies them to the capabilities, so the
 * pointed-to object must outlive each query made while it is installed.
 */
#include "Runtime/GfxDevice/opengles/Context/GLDormantFeatureOverrides.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

namespace
{
const GLDormantFeatureOverrides* g_GLDormantFeatureOverrides = nullptr;
}

void SetGLDormantFeatureOverrides(const GLDormantFeatureOverrides* overrides)
{
    g_GLDormantFeatureOverrides = overrides;
}

const GLDormantFeatureOverrides* GetGLDormantFeatureOverrides()
{
    return g_GLDormantFeatureOverrides;
}

void ApplyGLDormantFeatureOverrides(GpuCapabilities& caps, bool hasTransformFeedback, int32_t binaryFormatCount)
{
    const GLDormantFeatureOverrides* overrides = g_GLDormantFeatureOverrides;
    if (overrides == nullptr)
        return;
    // Flags are raised here and not cleared: without transform feedback the value the query set
    // stays as it was.
    if (overrides->m_GPUSkinning && hasTransformFeedback)
        caps.hasGPUSkinning = true;
    if (overrides->m_ProgramBinaryCache && binaryFormatCount > 0)
    {
        caps.gles.hasProgramBinaryCache = true;
        caps.gles.hasProgramBinaryRetrievableHint = true;
    }
}
