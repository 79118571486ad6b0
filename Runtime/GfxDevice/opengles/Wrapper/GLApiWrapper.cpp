#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/Context/GLCapabilities.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

GLApiWrapper* gGL = nullptr;

namespace
{
constexpr GLObjectHandle kGLDeletedFramebuffer = {kGLInvalidName, kNoGLContext};
constexpr GLObjectHandle kGLNoVertexArray = {0, ~0ull};

// The binding a buffer of `target` takes under the update-target rule; -1 (reported) for a target
// that has no single binding.
int32_t GLApiWrapperUpdateBinding(const GpuCapabilitiesGLES& gles, int32_t target)
{
    if (target < 0 || target >= kGLNonIndexedBufferTargetCount)
    {
        ReportError(FormatString("GLES: buffer target %d has no single binding and is not supported", target).c_str());
        return -1;
    }
    const int32_t bound = gles.keepBufferTargets ? target : gles.bufferUpdateTarget;
    return bound >= 0 && bound < kGLNonIndexedBufferTargetCount ? bound : target;
}
} // namespace

GLApiWrapper::GLApiWrapper()
    : m_Framebuffers{{0, ~0ull}, {0, ~0ull}}
    , m_ProbeFramebuffer(kGLDeletedFramebuffer)
    , m_VertexArray(kGLNoVertexArray)
    , m_DefaultVertexArray(kGLNoVertexArray)
{
    m_Caps = &GetGpuCapabilities();
    m_FormatTableOwner = new GLFormatTable();
    m_DebugOutputOwner = new GLDebugOutput(this);
    m_FormatTable = m_FormatTableOwner;
    m_DebugOutput = m_DebugOutputOwner;
}

GLApiWrapper::~GLApiWrapper()
{
    // No GL call: the objects' owners released them while their context was current.
    delete m_FormatTableOwner;
    delete m_DebugOutputOwner;
    m_FormatTableOwner = nullptr;
    m_DebugOutputOwner = nullptr;
    m_FormatTable = nullptr;
    m_DebugOutput = nullptr;
    if (gGL == this)
        gGL = nullptr;
}

GpuCapabilities& GLApiWrapper::GetCaps() const
{
    return GetGpuCapabilities();
}

void GLApiWrapper::Init(ContextStateMapGLES* registry, int32_t level)
{
    m_ContextRegistry = registry;
    GpuCapabilities& caps = GetCaps();
    m_Context = GetCurrentGLContext();
    gGL = this;
    // The extension test reads the level, so it is recorded before anything is loaded.
    caps.gles.contextLevel = level;
    LoadGLEntryPoints(*this, level);
    QueryGLCaps(*this, caps, level);
    m_FormatTable->Init(caps, level);
    // The legacy flags read the usage word of each format alone: a format that is only reachable
    // through its fallback chain is not the format the caller asked for.
    for (int32_t i = 0; i < kTextureFormatCount; ++i)
        caps.supportsTextureFormat[i] =
            IsFormatUsageSupported(caps, GetGraphicsFormatForTextureFormat(i, 0), kFormatUsageSample, kFormatQueryExact);
    for (int32_t i = 0; i < kRenderTextureFormatCount; ++i)
    {
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(i, false);
        caps.supportsRenderTextureFormat[i] = IsFormatUsageSupported(caps, format, kFormatUsageRender, kFormatQueryExact);
        caps.supportsRenderTextureFormatSecondary[i] = IsFormatUsageSupported(caps, format, kFormatUsageLoadStore, kFormatQueryExact);
    }
    for (uint32_t& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
}

uint64_t GetCurrentGLContext()
{
    void* context = GetGLDisplayServices().GetCurrentGLContextHandle();
    return context != nullptr ? reinterpret_cast<uint64_t>(context) : kNoGLContext;
}

// [SECTION] Program and buffer binding

void GLApiWrapper::UseProgram(uint32_t program, bool hasTessellation)
{
    if (m_CacheValid && m_Program == program)
        return;
    m_Program = program;
    m_ProgramHasTessellation = hasTessellation ? 1 : 0;
    glUseProgram(program);
}

uint32_t GLApiWrapper::BindBuffer(int32_t target, uint32_t buffer)
{
    const int32_t bound = GLApiWrapperUpdateBinding(m_Caps->gles, target);
    if (bound < 0)
        return kGLInvalidEnum;
    const uint32_t glTarget = TranslateGLBufferTarget(bound);
    if (m_CacheValid && m_BufferBindings[bound] == buffer)
        return glTarget;
    m_BufferBindings[bound] = buffer;
    glBindBuffer(glTarget, buffer);
    return glTarget;
}

void GLApiWrapper::UnbindBuffer(int32_t target)
{
    const int32_t bound = GLApiWrapperUpdateBinding(m_Caps->gles, target);
    if (bound < 0)
        return;
    m_BufferBindings[bound] = 0;
    glBindBuffer(TranslateGLBufferTarget(bound), 0);
}

// [SECTION] Vertex arrays

GLObjectHandle GLApiWrapper::CreateVertexArray()
{
    GLObjectHandle handle = {0, m_Context};
    glGenVertexArrays(1, &handle.name);
    // A generated name becomes a vertex array only when it is first bound; until then GL's own
    // test denies it, and the context registry would make a new one on every look. Bind it once
    // and put back what the cache records (nothing when the record is of no use here).
    if (handle.name != 0)
    {
        glBindVertexArray(handle.name);
        const bool recordUsable = m_VertexArray.name == 0 || m_VertexArray.context == m_Context;
        glBindVertexArray(recordUsable ? m_VertexArray.name : 0);
    }
    return handle;
}

void GLApiWrapper::DeleteVertexArray(GLObjectHandle& vertexArray)
{
    const uint32_t name = NameInThisContext(vertexArray);
    if (m_VertexArray.name != 0 && m_VertexArray == vertexArray)
        BindVertexArray(kGLNoVertexArray);
    glDeleteVertexArrays(1, &name);
    vertexArray = kGLNoVertexArray;
}

void GLApiWrapper::BindVertexArray(const GLObjectHandle& vertexArray)
{
    if (m_CacheValid && ((vertexArray.name == 0 && m_VertexArray.name == 0) || vertexArray == m_VertexArray))
        return;
    m_VertexArray = vertexArray;
    glBindVertexArray(NameInThisContext(vertexArray));
    // The element-array binding belongs to the vertex array: the one recorded is another array's.
    m_BufferBindings[kGLElementArrayBuffer] = kGLInvalidName;
}

bool GLApiWrapper::IsVertexArray(const GLObjectHandle& vertexArray)
{
    return glIsVertexArray(NameInThisContext(vertexArray)) == GL_TRUE;
}
