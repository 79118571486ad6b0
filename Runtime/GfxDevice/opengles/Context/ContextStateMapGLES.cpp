/*
 * Keeps one state record per GL context and decides which record the framebuffer and vertex array
 * calls act on. MakeCurrent finds or creates the record and leaves it in m_Current; the getters
 * and the release functions work from that choice, so it has to run before them. m_Current and
 * m_Main are plain pointers into records owned by m_Records, which is why Remove clears them
 * before it erases. Framebuffer objects belong to a single context, so a texture release for a
 * context that is not current is queued on its record instead of being carried out.
 */
#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

namespace
{
// Name 0 is what DestroyRecord tests for, so a record still holding this value has no vertex array
// to delete.
constexpr GLObjectHandle kContextStateNoVertexArray = {0, ~0ull};

bool ContextStateHasVertexArrays()
{
    return GetGpuCapabilities().gles.hasVertexArrayObjects;
}
} // namespace

ContextStateGLES::ContextStateGLES(uint64_t context, GLApiWrapper& api)
    : m_Context(context)
    , m_GL(&api)
    , m_FrameBuffer(api, this)
    , m_VertexArray(kContextStateNoVertexArray)
{
}

ContextStateMapGLES::~ContextStateMapGLES()
{
    for (auto& entry : m_Records)
        DestroyRecord(*entry.second);
}

ContextStateGLES* ContextStateMapGLES::MakeCurrent(GLApiWrapper& api, uint64_t context)
{
    uint64_t key = context;
    bool lookUp = true;
    // Handle 1 selects m_Main directly once records exist. With none yet, the first record is
    // stored under key 1, while the wrapper receives the actual handle if there is one.
    if (context == kMainGLContextHandle)
    {
        const uint64_t actual = GetCurrentGLContext();
        if (actual != kNoGLContext)
            api.m_Context = actual;
        if (!m_Records.empty())
        {
            m_CurrentContext = m_MainContext;
            m_Current = m_Main;
            lookUp = false;
        }
    }
    else if (context != kNoGLContext)
    {
        api.m_Context = context;
    }

    // Asking again for the current context skips the map, but the state reset below still runs.
    if (lookUp && key != m_CurrentContext)
    {
        auto found = m_Records.find(key);
        if (found == m_Records.end())
        {
            // Read before the emplace, after which the map is no longer empty.
            const bool first = m_Records.empty();
            auto record = std::make_unique<ContextStateGLES>(key, api);
            if (ContextStateHasVertexArrays())
                record->m_VertexArray = api.CreateVertexArray();
            found = m_Records.emplace(key, std::move(record)).first;
            if (first || m_Main == nullptr)
            {
                m_MainContext = key;
                m_Main = found->second.get();
            }
        }
        m_CurrentContext = key;
        m_Current = found->second.get();
    }

    if (m_Current != nullptr)
        api.ResetState();
    return m_Current;
}

FrameBufferGLES& ContextStateMapGLES::GetFrameBuffer()
{
    // Every caller selects a context first; one that did not still gets a live record.
    QUELT_ASSERT(m_Current != nullptr, "framebuffer asked for with no current context record");
    ContextStateGLES* record = m_Current != nullptr ? m_Current : m_Main;
    QUELT_ASSERT(record != nullptr, "framebuffer asked for before any context record exists");
    return record->m_FrameBuffer;
}

GLObjectHandle ContextStateMapGLES::GetVertexArray()
{
    if (m_Current == nullptr)
        return kContextStateNoVertexArray;
    GLApiWrapper& api = *m_Current->m_GL;
    // GL may no longer know the stored name, for example once the context was recreated, so it is
    // checked on each call and replaced when GL denies it.
    if (ContextStateHasVertexArrays() && !api.IsVertexArray(m_Current->m_VertexArray))
        m_Current->m_VertexArray = api.CreateVertexArray();
    return m_Current->m_VertexArray;
}

GLObjectHandle ContextStateMapGLES::GetBackBufferFramebuffer()
{
    // Without a current record this answers an empty handle, whereas GetFrameBuffer falls back to
    // the main record.
    return m_Current != nullptr ? m_Current->m_FrameBuffer.m_BackBufferFramebuffer : GLObjectHandle{};
}

void ContextStateMapGLES::DeferSurfaceRelease(RenderSurface* surface)
{
    for (auto& entry : m_Records)
    {
        if (entry.first != m_CurrentContext)
            entry.second->m_FrameBuffer.DeferSurfaceRelease(surface);
    }
}

void ContextStateMapGLES::ReleaseTextureFramebuffers(uint32_t textureID)
{
    for (auto& entry : m_Records)
    {
        if (entry.first == m_CurrentContext)
            entry.second->m_FrameBuffer.ReleaseTextureFramebuffers(textureID);
        else
            entry.second->m_FrameBuffer.DeferTextureRelease(textureID);
    }
}

void ContextStateMapGLES::ResetAll()
{
    for (auto& entry : m_Records)
    {
        ContextStateGLES& record = *entry.second;
        record.m_FrameBuffer.Reset();
        record.m_GL->BindVertexArray(record.m_VertexArray);
    }
    m_CurrentContext = 0;
    m_Current = nullptr;
}

void ContextStateMapGLES::Remove(uint64_t context)
{
    auto found = m_Records.find(context);
    if (found == m_Records.end())
        return;
    ContextStateGLES* record = found->second.get();
    // The current and main references must not outlive the record they name: the next MakeCurrent
    // looks its context up again, and the main role passes to the remaining record of the lowest
    // handle (or to the next record made when none remains).
    if (m_Current == record)
    {
        m_Current = nullptr;
        m_CurrentContext = kNoGLContext;
    }
    if (m_Main == record)
    {
        m_Main = nullptr;
        m_MainContext = kNoGLContext;
    }
    // Cleanup needs the record's wrapper, blitter and pending releases, so it must come before the
    // erase that frees them.
    DestroyRecord(*record);
    m_Records.erase(found);
    if (m_Main == nullptr && !m_Records.empty())
    {
        // The map is ordered by handle, so begin() is the lowest: with 5 and 9 left, 5 becomes
        // main.
        m_MainContext = m_Records.begin()->first;
        m_Main = m_Records.begin()->second.get();
    }
}

void ContextStateMapGLES::DestroyRecord(ContextStateGLES& record)
{
    if (ContextStateHasVertexArrays() && record.m_VertexArray.name != 0)
        record.m_GL->DeleteVertexArray(record.m_VertexArray);
    record.m_FrameBuffer.GetBlitter().Release();
    record.m_FrameBuffer.FreePendingReleases();
}
