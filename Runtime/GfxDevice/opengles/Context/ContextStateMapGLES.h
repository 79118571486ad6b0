#pragma once
// The per-context records of the GL device: framebuffers and vertex arrays are not shared between
// GL contexts, so each context the device renders with has its own framebuffer state and vertex
// array. The first context the registry sees is its main context; the handle 1 asks for it.
//
//     ContextStateGLES* state = registry.MakeCurrent(api, contextHandle); // also resets GL state
//
// Device thread; no lock.
#include <cstdint>
#include <map>
#include <memory>

#include "Runtime/GfxDevice/opengles/RenderTargets/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"

class GLApiWrapper;

/// The handle that names the registry's main context.
constexpr uint64_t kMainGLContextHandle = 1;

struct ContextStateGLES
{
    ContextStateGLES(uint64_t context, GLApiWrapper& api);

    /// The display layer's context handle, or 1 for a main context seen before any handle.
    uint64_t m_Context;
    GLApiWrapper* m_GL;
    FrameBufferGLES m_FrameBuffer;
    /// {0, all ones} without vertex array objects.
    GLObjectHandle m_VertexArray;
};

class ContextStateMapGLES
{
public:
    ContextStateMapGLES() = default;
    ~ContextStateMapGLES();
    ContextStateMapGLES(const ContextStateMapGLES&) = delete;
    ContextStateMapGLES& operator=(const ContextStateMapGLES&) = delete;

    /// Selects (making it on first use) the record of the context, then resets GL state through
    /// the wrapper; answers the current record. Null only before any record exists when asked for
    /// kNoGLContext.
    ContextStateGLES* MakeCurrent(GLApiWrapper& api, uint64_t context);
    FrameBufferGLES& GetFrameBuffer();
    /// The current record's vertex array, made anew when GL no longer knows it.
    GLObjectHandle GetVertexArray();
    GLObjectHandle GetBackBufferFramebuffer();
    /// Queues the surface's release on every record but the current one.
    void DeferSurfaceRelease(RenderSurface* surface);
    /// The GL texture behind `textureID` changed: every context's framebuffers that attach the id
    /// go, the current context's now, the others' when they are next current.
    void ReleaseTextureFramebuffers(uint32_t textureID);
    /// After the contexts were recreated: every record's framebuffers forgotten, the current
    /// reference cleared so that the next MakeCurrent looks the context up again.
    void ResetAll();
    /// Destroys the context's record. The current reference is cleared when it names it, so a later
    /// MakeCurrent never reaches a freed record; a removed main record hands the main role to the
    /// remaining record of the lowest handle (or to the next one made).
    void Remove(uint64_t context);

    ContextStateGLES* GetCurrent() const { return m_Current; }
    ContextStateGLES* GetMain() const { return m_Main; }
    uint64_t GetCurrentContext() const { return m_CurrentContext; }
    uint64_t GetMainContext() const { return m_MainContext; }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    void DestroyRecord(ContextStateGLES& record);

    std::map<uint64_t, std::unique_ptr<ContextStateGLES>> m_Records;
    uint64_t m_CurrentContext = kNoGLContext;
    ContextStateGLES* m_Current = nullptr;
    uint64_t m_MainContext = kNoGLContext;
    ContextStateGLES* m_Main = nullptr;
};
