/*
 * Gives these rendering calls bodies that draw nothing and keep no per-camera data: preparing a
 * target does nothing, a blit only logs an error, and the camera map finds no renderers.
 */
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
void RenderTexture::PrepareAsTarget(RenderTexture*) {}
void Blit(GlobalShaderState&, Texture*, RenderTexture*, int32_t, Vector2f, Vector2f, bool)
{
    ReportLogEntry("Unable to blit. Shader is not yet initialized!", 0, __FILE__, __LINE__, kLogModeError, 0);
}
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
IntermediateRendererCameraMap::IntermediateRendererCameraMap() : m_Table(nullptr), m_FreeListIndex(0) {}
IntermediateRendererCameraMap::~IntermediateRendererCameraMap() {}
// Every camera gets null, so callers must handle having no intermediate renderers.
IntermediateRenderers* IntermediateRendererCameraMap::Find(int32_t) const { return nullptr; }
void IntermediateRendererCameraMap::Clear(int32_t, size_t) {}
// The one map is built on first call and shared afterwards.
IntermediateRendererCameraMap& GetIntermediateRendererCameraMap() { static IntermediateRendererCameraMap m; return m; }
