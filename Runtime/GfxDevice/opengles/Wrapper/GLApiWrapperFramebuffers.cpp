// Framebuffer and renderbuffer objects: binds recorded per target, deletion that unbinds first,
// blits and resolves, draw buffers, completeness with a readable report, attachments and bits.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
bool SameFramebuffer(const GLObjectHandle& a, const GLObjectHandle& b)
{
    return (a.name == 0 && b.name == 0) || (a.name == b.name && a.context == b.context);
}

bool IsDeletedHandle(const GLObjectHandle& handle)
{
    return handle.name == kGLInvalidName && handle.context == kNoGLContext;
}

const GLObjectHandle kDefaultFramebuffer {0, ~0ull};
} // namespace

GLObjectHandle GLApiWrapper::CreateFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return GLObjectHandle {name, m_Context};
}

void GLApiWrapper::BindFramebuffer(GLFramebufferTarget target, const GLObjectHandle& handle)
{
    // Compared whole and skipped even while the cache is not in force.
    if (SameFramebuffer(m_Framebuffers[target], handle))
        return;
    const GLenum glTarget = m_FormatTable->GetFramebufferTarget(target);
    if (glTarget == GL_FRAMEBUFFER)
    {
        m_Framebuffers[0] = handle;
        m_Framebuffers[1] = handle;
    }
    else
        m_Framebuffers[target] = handle;
    glBindFramebuffer(glTarget, NameInThisContext(handle));
}

GLObjectHandle GLApiWrapper::GetBoundFramebuffer(GLFramebufferTarget target) const
{
    return m_Framebuffers[target];
}

void GLApiWrapper::DeleteFramebuffer(GLObjectHandle& handle, GLObjectHandle replacement)
{
    if (handle.name == 0 || IsDeletedHandle(handle))
        return;
    if (SameFramebuffer(replacement, handle))
        replacement = kDefaultFramebuffer;
    if (SameFramebuffer(m_Framebuffers[kGLDrawFramebuffer], handle))
        BindFramebuffer(kGLDrawFramebuffer, replacement);
    if (SameFramebuffer(m_Framebuffers[kGLReadFramebuffer], handle))
        BindFramebuffer(kGLReadFramebuffer, replacement);
    const GLuint name = NameInThisContext(handle);
    glDeleteFramebuffers(1, &name);
    handle = GLObjectHandle {kGLInvalidName, kNoGLContext};
}

// [SECTION] Blits

namespace
{
// Switches sRGB writes off around a blit that carries depth, where the conversion must not apply.
struct BlitSRGBScope
{
    BlitSRGBScope(GLApiWrapper& gl, int32_t maskIndex)
        : m_GL(gl)
    {
        m_Restore = GetGpuCapabilities().gles.hasSRGBWriteControl && gl.IsEnabled(kGLFramebufferSRGB) && (maskIndex & 1) != 0;
        if (m_Restore)
            gl.Disable(kGLFramebufferSRGB);
    }
    ~BlitSRGBScope()
    {
        if (m_Restore)
            m_GL.Enable(kGLFramebufferSRGB);
    }
    GLApiWrapper& m_GL;
    bool m_Restore;
};
} // namespace

void GLApiWrapper::BeginBlitRead(const GLObjectHandle& source, int32_t readBufferCode, GLint& previousReadBuffer)
{
    glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    BindFramebuffer(kGLReadFramebuffer, source);
    if (readBufferCode != 1)
        glReadBuffer(NameInThisContext(source) != 0 ? TranslateGLReadBuffer(readBufferCode) : GL_BACK);
}

void GLApiWrapper::EndBlit(const GLObjectHandle& read, const GLObjectHandle& draw, int32_t readBufferCode, GLint previousReadBuffer)
{
    BindFramebuffer(kGLReadFramebuffer, read);
    if (readBufferCode != 1)
        glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(kGLDrawFramebuffer, draw);
}

void GLApiWrapper::BlitFramebuffer(const GLObjectHandle& source, int32_t readBufferCode, const GLObjectHandle& destination,
    const GLObjectHandle& intermediate, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dx, int32_t dy, int32_t dw,
    int32_t dh, int32_t maskIndex)
{
    if (maskIndex < 0 || maskIndex >= kGLBlitMaskCount || readBufferCode < 0 || readBufferCode >= kGLReadBufferCount)
    {
        ReportLogEntry("OPENGL: BlitFramebuffer refused a blit mask or read buffer outside its table", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    const bool scaled = sw != dw || sh != dh;
    const GLObjectHandle previousRead = m_Framebuffers[kGLReadFramebuffer];
    const GLObjectHandle previousDraw = m_Framebuffers[kGLDrawFramebuffer];

    BindFramebuffer(kGLDrawFramebuffer, source);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    const bool multisampled = samples != 0;

    GLenum filter = GL_NEAREST;
    bool twoPasses = false;
    if (scaled && !multisampled)
        filter = GL_LINEAR;
    else if (scaled && GetGpuCapabilities().gles.hasFramebufferBlitScaled)
        filter = 0x90BB; // GL_SCALED_RESOLVE_NICEST_EXT
    else if (scaled)
        twoPasses = true;

    const GLbitfield mask = TranslateGLBlitMask(maskIndex);
    BlitSRGBScope srgb(*this, maskIndex);
    GLint previousReadBuffer = GL_NONE;
    BeginBlitRead(source, readBufferCode, previousReadBuffer);
    if (!twoPasses)
    {
        BindFramebuffer(kGLDrawFramebuffer, destination);
        glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, mask, filter);
    }
    else
    {
        BindFramebuffer(kGLDrawFramebuffer, intermediate);
        glBlitFramebuffer(sx, sy, sx + sw, sy + sh, sx, sy, sx + sw, sy + sh, mask, GL_NEAREST);
        BindFramebuffer(kGLReadFramebuffer, intermediate);
        BindFramebuffer(kGLDrawFramebuffer, destination);
        glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, mask, GL_LINEAR);
    }
    EndBlit(previousRead, previousDraw, readBufferCode, previousReadBuffer);
}

void GLApiWrapper::ResolveFramebuffer(const GLObjectHandle& source, int32_t readBufferCode, const GLObjectHandle& destination,
    int32_t width, int32_t height, int32_t maskIndex)
{
    if (!GetGpuCapabilities().gles.hasFramebufferBlit)
        return;
    if (maskIndex < 0 || maskIndex >= kGLBlitMaskCount || readBufferCode < 0 || readBufferCode >= kGLReadBufferCount)
    {
        ReportLogEntry("OPENGL: ResolveFramebuffer refused a blit mask or read buffer outside its table", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    const GLObjectHandle previousRead = m_Framebuffers[kGLReadFramebuffer];
    const GLObjectHandle previousDraw = m_Framebuffers[kGLDrawFramebuffer];
    const GLbitfield mask = TranslateGLBlitMask(maskIndex);
    BlitSRGBScope srgb(*this, maskIndex);
    GLint previousReadBuffer = GL_NONE;
    BeginBlitRead(source, readBufferCode, previousReadBuffer);
    BindFramebuffer(kGLDrawFramebuffer, destination);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
    EndBlit(previousRead, previousDraw, readBufferCode, previousReadBuffer);
}

void GLApiWrapper::SetDrawBuffers(const GLObjectHandle&, int32_t count, const uint32_t* buffers)
{
    if (count > 1 || !IsGLCoreContextLevel(GetGpuCapabilities().gles.contextLevel))
        glDrawBuffers(count, buffers);
    else if (count == 1)
        glDrawBuffer(buffers[0]);
}

// [SECTION] Status and attachments

namespace
{
const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD9 /* GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS */: return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA /* GL_FRAMEBUFFER_INCOMPLETE_FORMATS */: return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_VIEW_TARGETS_OVR: return "INCOMPLETE_VIEW_TARGETS_OVR";
    default: return "unknown error";
    }
}

const char* AttachmentTypeName(GLint type)
{
    if (type == GL_TEXTURE)
        return "GL_TEXTURE";
    if (type == GL_RENDERBUFFER)
        return "GL_RENDERBUFFER";
    return "GL_NONE";
}
} // namespace

bool GLApiWrapper::CheckFramebufferStatus(const GLObjectHandle& handle, bool report, core::string* reportOut)
{
    const GLObjectHandle previous = m_Framebuffers[kGLDrawFramebuffer];
    BindFramebuffer(kGLDrawFramebuffer, handle);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && report)
    {
        core::string text;
        char line[160];
        snprintf(line, sizeof(line), "Framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
        text += line;
        auto describe = [&](GLenum attachment, const char* format, int index) {
            GLint type = GL_NONE, name = 0;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type == GL_NONE)
                return;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            if (index >= 0)
                snprintf(line, sizeof(line), format, index, AttachmentTypeName(type), name);
            else
                snprintf(line, sizeof(line), format, AttachmentTypeName(type), name);
            text += line;
        };
        // Only a bound, complete-or-not framebuffer object has attachments to ask about.
        if (NameInThisContext(handle) != 0)
        {
            const int32_t colorAttachments = std::min(std::max(GetGpuCapabilities().maxMRTs, 1), 8);
            for (int32_t i = 0; i < colorAttachments; ++i)
                describe(GL_COLOR_ATTACHMENT0 + i, "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i);
            describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", -1);
            describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", -1);
        }
        if (reportOut != nullptr)
            *reportOut = text;
        else
            ReportLogEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
    BindFramebuffer(kGLDrawFramebuffer, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

GLFramebufferAttachment GLApiWrapper::GetFramebufferAttachment(const GLObjectHandle& handle, GLenum attachment)
{
    const GLObjectHandle previous = m_Framebuffers[kGLDrawFramebuffer];
    BindFramebuffer(kGLDrawFramebuffer, handle);
    GLFramebufferAttachment record {};
    record.target = GL_FRAMEBUFFER;
    GLint type = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    record.type = type;
    record.name = static_cast<uint32_t>(name);
    BindFramebuffer(kGLDrawFramebuffer, previous);
    return record;
}

namespace
{
// Bit-depth queries of ES and compatibility contexts; the core header leaves them out.
constexpr GLenum kBitsQueryRed = 0x0D52;
constexpr GLenum kBitsQueryGreen = 0x0D53;
constexpr GLenum kBitsQueryBlue = 0x0D54;
constexpr GLenum kBitsQueryAlpha = 0x0D55;
constexpr GLenum kBitsQueryDepth = 0x0D56;
constexpr GLenum kBitsQueryStencil = 0x0D57;
} // namespace

GLFramebufferBits GetFramebufferBits(GLApiWrapper& gl)
{
    GLFramebufferBits bits {};
    const GpuCapabilities& caps = GetGpuCapabilities();
    gl.glGetIntegerv(kBitsQueryRed, &bits.red);
    gl.glGetIntegerv(kBitsQueryGreen, &bits.green);
    gl.glGetIntegerv(kBitsQueryBlue, &bits.blue);
    gl.glGetIntegerv(kBitsQueryAlpha, &bits.alpha);
    gl.glGetIntegerv(kBitsQueryDepth, &bits.depth);
    gl.glGetIntegerv(kBitsQueryStencil, &bits.stencil);
    if (caps.hasMultisampling)
    {
        gl.glGetIntegerv(GL_SAMPLES, &bits.samples);
        gl.glGetIntegerv(GL_SAMPLE_BUFFERS, &bits.sampleBuffers);
    }
    if (caps.gles.hasNVCoverageSample)
    {
        gl.glGetIntegerv(0x8ED4 /* GL_COVERAGE_SAMPLES_NV */, &bits.coverageSamples);
        gl.glGetIntegerv(0x8ED3 /* GL_COVERAGE_BUFFERS_NV */, &bits.coverageBuffers);
    }
    return bits;
}

// [SECTION] Renderbuffers

uint32_t GLApiWrapper::CreateRenderbuffer(int32_t samples, GraphicsFormat format, int32_t width, int32_t height)
{
    // The table refuses a format outside it with its own message and gives no internal format.
    const GLenum internalFormat = m_FormatTable->GetFormat(format).internalFormat;
    if (internalFormat == 0)
    {
        ReportLogEntry("OPENGL: CreateRenderbuffer refused a graphics format without a GL internal format", 0, __FILE__, __LINE__, kLogModeError);
        return 0;
    }
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && GetGpuCapabilities().hasMultisampling)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLApiWrapper::DeleteRenderbuffer(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &name);
    name = kGLInvalidName;
}
