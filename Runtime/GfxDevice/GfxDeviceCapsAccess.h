#pragma once
// The few capability values the device base reads: the projection conventions, the render-texture
// size limit, the packed vertex colour order and the active tier. They are answered from the
// process-wide capabilities record that the created device fills. Any thread; written only while
// a device is created.
#include <cstdint>

struct GfxDeviceCapsAccess
{
    /// Clip depth -1..1 as in OpenGL (else 0..1).
    bool m_UsesOpenGLClipSpace = true;
    /// The depth buffer is reversed (1 near, 0 far).
    bool m_UsesReversedZBuffer = false;
    /// Packed vertex colours need red and blue swapped.
    bool m_SwapRedBlueInVertexColors = false;
    /// Memoryless surfaces need no memory of their own.
    bool m_SupportsMemorylessRenderBuffers = false;
    int32_t m_MaxRenderTextureSize = 128;
    int32_t m_ActiveTier = 2;
};

GfxDeviceCapsAccess& GetGfxDeviceCapsAccess();
