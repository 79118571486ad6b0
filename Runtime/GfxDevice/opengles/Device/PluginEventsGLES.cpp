// A native plug-in's rendering callback issues GL calls of its own between the device's. The
// device reports the GL errors pending on either side of it and afterwards trusts none of its
// cached GL state.
#include "Runtime/GfxDevice/opengles/Wrapper/GLErrorChecks.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

void GfxDeviceGLES::BeginPluginEvent()
{
    // The plug-in finds the requested targets bound with their viewport and scissor.
    if (m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
        GetFrameBuffer().PrepareTargets();
    // Errors found here are the engine's own, left before the plug-in runs.
    CheckGLErrors(m_GLApi, kPluginErrorPrefix, __FILE__, __LINE__);
}

void GfxDeviceGLES::EndPluginEvent()
{
    CheckGLErrors(m_GLApi, kPluginErrorPrefix, __FILE__, __LINE__);
    InvalidateState();
}
