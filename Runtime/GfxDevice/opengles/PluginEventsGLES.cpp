// A native plug-in's rendering callback issues GL calls of its own between the device's. The
// device reports the GL errors pending on either side of it and afterwards trusts none of its
// cached GL state.
#include "Runtime/GfxDevice/opengles/GLErrorChecks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void GfxDeviceGLES::BeginPluginEvent()
{
    // Errors found here are the engine's own, left before the plug-in runs.
    CheckGLErrors(m_GLApi, kPluginErrorPrefix, __FILE__, __LINE__);
}

void GfxDeviceGLES::EndPluginEvent()
{
    CheckGLErrors(m_GLApi, kPluginErrorPrefix, __FILE__, __LINE__);
    InvalidateState();
}
