// Program and texture binds through the wrapper's cache, the texture-target resolvers, the
// element-array bind workaround and the diagnostic checks of the cache against GL.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLStateCacheChecks.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

// [SECTION] Programs and texture units

void GLApiWrapper::LinkProgram(uint32_t program)
{
    glLinkProgram(program);
}

// The unit is an index, not a GL enum: unit 3 is sent as GL_TEXTURE0 + 3 and recorded as 3. No
// range check happens here; BindTexture makes one before it indexes its records.
void GLApiWrapper::SetActiveTextureUnit(uint32_t unit)
{
    if (m_CacheValid && m_ActiveTextureUnit == unit)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    m_ActiveTextureUnit = unit;
}

uint32_t GLApiWrapper::BindTexture(uint32_t name, uint32_t target)
{
    const uint32_t unit = m_ActiveTextureUnit;
    // The unit indexes the name and target records below, so 32 or more is reported and nothing is
    // bound. The unit is returned on every path, bound or not.
    if (unit >= 32)
    {
        ReportGLOutOfTable("texture unit", int32_t(unit));
        return unit;
    }
    // GL ties a nonzero texture name to the target of its first bind, so the name decides whether
    // the unit already holds the texture.
    if (m_CacheValid && m_TextureNames[unit] == name)
        return unit;
    glBindTexture(target, name);
    m_TextureNames[unit] = name;
    m_TextureTargets[unit] = target;
    return unit;
}

// The unit has to be selected first: glBindTexture acts on GL's active unit, and BindTexture picks
// its record from m_ActiveTextureUnit.
void GLApiWrapper::BindTextureAtUnit(uint32_t unit, uint32_t name, uint32_t target)
{
    SetActiveTextureUnit(unit);
    BindTexture(name, target);
}

// [SECTION] Texture-target resolvers

uint32_t GLApiWrapper::ResolveTextureTarget(int32_t dimension, uint32_t name)
{
    // Dimensions 2 to 7 map to resolver slots 0 to 5, so dimension 4 reads slot 2. Any other value
    // is reported and gives 0, which stands for "no target".
    if (dimension < 2 || dimension > 7)
    {
        ReportGLOutOfTable("texture dimension", dimension);
        return 0;
    }
    // An empty slot is the texture-target probe's: its first run installs the dimension's resolver.
    const TextureTargetResolver resolver = m_TextureTargetResolvers[dimension - 2];
    if (resolver == nullptr)
        return ProbeTextureTargetResolver(dimension, name);
    return (this->*resolver)(name);
}

uint32_t GLApiWrapper::ResolveTextureTargetByDimension(int32_t dimension, uint32_t)
{
    // Buffer textures are the one dimension the device's texture records never have.
    return dimension == 7 ? GL_TEXTURE_BUFFER : GetGLTextureTargetOfDimension(dimension);
}

// Asks GL which target the texture has, without touching a binding. The answer is accepted if the
// format table maps it back to the requested dimension; otherwise the target comes from the
// dimension alone. Without direct state access the result is 0.
uint32_t GLApiWrapper::ResolveTextureTargetByQuery(int32_t dimension, uint32_t name)
{
    if (!GetGpuCapabilities().gles.hasDirectStateAccess)
        return 0;
    // GL leaves the output alone when it rejects the name, so the initial 0 keeps the comparison
    // below well defined.
    GLint target = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    if (m_FormatTable->GetTextureDimension(static_cast<uint32_t>(target)) == dimension)
        return static_cast<uint32_t>(target);
    return ResolveTextureTargetByDimension(dimension, name);
}

// Finds the target by trial. GL raises an error when an existing texture is bound to a target
// other than its own, so the first candidate that binds without an error is the answer, and 0
// means that none did. A name that was generated but not yet bound takes on the first target it is
// bound to, so the texture must already have its target for the result to mean anything.
uint32_t GLApiWrapper::ResolveTextureTargetByBinding(int32_t dimension, uint32_t name)
{
    const uint32_t unit = m_ActiveTextureUnit < 32 ? m_ActiveTextureUnit : 0;
    const uint32_t previousName = m_TextureNames[unit];
    const uint32_t previousTarget = m_TextureTargets[unit];
    // Errors left by earlier calls are drained first, or the check after the first trial bind
    // would blame them on a valid candidate. They are discarded, not reported.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    uint32_t result = 0;
    const int32_t count = m_FormatTable->GetCandidateTargetCount(dimension);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t candidate = m_FormatTable->GetCandidateTarget(dimension, i);
        glBindTexture(candidate, name);
        if (glGetError() == GL_NO_ERROR)
        {
            result = candidate;
            break;
        }
    }
    // The trial binds went straight to GL, past the cache. With a valid cache, BindTexture would
    // find previousName still recorded and skip the bind, leaving the probed texture on the unit,
    // so the restore calls GL directly too.
    glBindTexture(previousTarget, previousName);
    m_TextureNames[unit] = previousName;
    m_TextureTargets[unit] = previousTarget;
    return result;
}

// Attaches the texture to a private framebuffer under each candidate target and takes the first
// that GL calls complete. Completeness also needs a format that can be rendered to, so a texture
// without one gives 0 even when a candidate matches its target.
uint32_t GLApiWrapper::ResolveTextureTargetByFramebuffer(int32_t dimension, uint32_t name)
{
    if (dimension != 2 && dimension != 3)
        return 0;
    // The probe framebuffer is generated on first use and then reused. Its handle carries the
    // context because GL does not share framebuffer objects between contexts.
    if (m_ProbeFramebuffer.name == kGLInvalidName && m_ProbeFramebuffer.context == kNoGLContext)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        m_ProbeFramebuffer = GLObjectHandle {framebuffer, m_Context};
    }
    // Both the bind and the later restore go through BindFramebuffer, so the cached read binding
    // follows GL.
    const GLObjectHandle previousRead = m_Framebuffers[kGLReadFramebuffer];
    BindFramebuffer(kGLReadFramebuffer, m_ProbeFramebuffer);
    uint32_t result = 0;
    const int32_t count = m_FormatTable->GetCandidateTargetCount(dimension);
    for (int32_t i = 0; i < count && result == 0; ++i)
    {
        const uint32_t candidate = m_FormatTable->GetCandidateTarget(dimension, i);
        if (dimension == 2)
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, name, 0);
        else
            glFramebufferTexture3D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, name, 0, 0);
        // The status has to be read before the detach below, which takes away the attachment being
        // tested. Detaching on each pass keeps the probe framebuffer from holding on to the
        // texture after the probe.
        const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
        if (dimension == 2)
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, 0, 0);
        else
            glFramebufferTexture3D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, 0, 0, 0);
        if (status == GL_FRAMEBUFFER_COMPLETE)
            result = candidate;
    }
    BindFramebuffer(kGLReadFramebuffer, previousRead);
    return result;
}

// [SECTION] Element-array bind workaround

namespace
{
// The bind function that was in glBindBuffer before the workaround replaced it. The replacement
// forwards to it, so InstallBindBufferWorkaround must run before the first bind.
PFNGLBINDBUFFERPROC gKeptBindBuffer = nullptr;
GLuint gLastArrayBuffer = 0;
} // namespace

// Sends the last array buffer again after each element-array bind, so that GL's array binding
// survives it. With array buffer 7 bound, binding element buffer 9 sends 9 and then 7 again. Other
// targets pass straight through.
void GLApiWrapper::BindBufferKeepingArrayBuffer(GLenum target, GLuint buffer)
{
    gKeptBindBuffer(target, buffer);
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        gKeptBindBuffer(GL_ARRAY_BUFFER, gLastArrayBuffer);
    else if (target == GL_ARRAY_BUFFER)
        gLastArrayBuffer = buffer;
}

void GLApiWrapper::InstallBindBufferWorkaround()
{
    // On a repeated install glBindBuffer may already be the replacement. Keeping that as the
    // forwarded function would make the replacement call itself without end.
    if (glBindBuffer != &GLApiWrapper::BindBufferKeepingArrayBuffer && glBindBuffer != gKeptBindBuffer)
        gKeptBindBuffer = glBindBuffer;
    glBindBuffer = &GLApiWrapper::BindBufferKeepingArrayBuffer;
    gLastArrayBuffer = 0;
}

void GLApiWrapper::ResetKeptArrayBuffer()
{
    // Until the next array-buffer bind, an element-array bind now puts buffer 0 back on
    // GL_ARRAY_BUFFER.
    gLastArrayBuffer = 0;
}

// [SECTION] Cache checks

namespace
{
// An unknown recorded value (-1) passes against anything GL reports.
bool MatchesRecorded(GLint actual, uint32_t recorded)
{
    return recorded == kGLInvalidName || static_cast<uint32_t>(actual) == recorded;
}
} // namespace

// Fails when GL reports the shader as flagged for deletion, a state it stays in while a program
// still has it attached. Name 0 and an invalid cache pass without a query.
bool GLStateCacheChecks::IsShaderAlive(uint32_t shader) const
{
    if (!m_GL.m_CacheValid || shader == 0)
        return true;
    GLint deleted = GL_FALSE;
    m_GL.glGetShaderiv(shader, GL_DELETE_STATUS, &deleted);
    return deleted != GL_TRUE;
}

// As for shaders, but a flagged program lingers for as long as it is current in a context.
bool GLStateCacheChecks::IsProgramAlive(uint32_t program) const
{
    if (!m_GL.m_CacheValid || program == 0)
        return true;
    GLint deleted = GL_FALSE;
    m_GL.glGetProgramiv(program, GL_DELETE_STATUS, &deleted);
    return deleted != GL_TRUE;
}

bool GLStateCacheChecks::CheckFramebufferCache() const
{
    if (!m_GL.m_CacheValid)
        return true;
    auto matches = [this](GLenum query, const GLObjectHandle& recorded) {
        // A handle of another context cannot be compared by name.
        if (recorded.name != 0 && recorded.context != m_GL.m_Context)
            return true;
        GLint actual = 0;
        m_GL.glGetIntegerv(query, &actual);
        return MatchesRecorded(actual, recorded.name);
    };
    if (!matches(GL_DRAW_FRAMEBUFFER_BINDING, m_GL.m_Framebuffers[0]))
        return false;
    // Without separate bindings GL has a single framebuffer binding, so the read record is
    // compared with that one too.
    const bool separate = GetGpuCapabilities().gles.hasSeparateDrawReadFramebuffers;
    return matches(separate ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, m_GL.m_Framebuffers[1]);
}

bool GLStateCacheChecks::CheckProgramCache() const
{
    if (!m_GL.m_CacheValid)
        return true;
    GLint program = 0;
    m_GL.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return MatchesRecorded(program, m_GL.m_Program);
}

// Sampler bindings can only be queried for the active unit, so the loop moves GL's active unit
// directly and leaves m_ActiveTextureUnit alone. It stops at the first mismatch.
bool GLStateCacheChecks::CheckSamplerCache() const
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    if (!m_GL.m_CacheValid || !caps.gles.hasSamplerObjects)
        return true;
    GLint active = GL_TEXTURE0;
    m_GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    const int32_t units = std::clamp(caps.maxTextureUnits, 0, kGLTextureUnitCount);
    bool ok = true;
    for (int32_t unit = 0; unit < units && ok; ++unit)
    {
        m_GL.glActiveTexture(GL_TEXTURE0 + unit);
        GLint sampler = 0;
        m_GL.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        ok = MatchesRecorded(sampler, m_GL.m_Samplers[unit]);
    }
    // Puts back the unit GL itself reported, not the recorded one, so the check does not hide a
    // mismatch in the active-unit record.
    m_GL.glActiveTexture(static_cast<GLenum>(active));
    return ok;
}

// Each optional binding is queried only if the device has the feature: an unsupported query raises
// a GL error and leaves the value at 0, which would look like a mismatch for a nonzero record.
bool GLStateCacheChecks::CheckBufferCache() const
{
    if (!m_GL.m_CacheValid)
        return true;
    const GpuCapabilities& caps = GetGpuCapabilities();
    const auto& gles = caps.gles;
    auto matches = [this](GLenum query, uint32_t entry) {
        GLint actual = 0;
        m_GL.glGetIntegerv(query, &actual);
        return MatchesRecorded(actual, m_GL.m_BufferBindings[entry]);
    };
    if (!matches(GL_ELEMENT_ARRAY_BUFFER_BINDING, 0) || !matches(GL_ARRAY_BUFFER_BINDING, 1))
        return false;
    if (gles.hasCopyBuffer && (!matches(GL_COPY_WRITE_BUFFER_BINDING, 2) || !matches(GL_COPY_READ_BUFFER_BINDING, 3)))
        return false;
    if ((caps.shaderCaps & kGLComputeFeatureBit) != 0 && !matches(GL_DISPATCH_INDIRECT_BUFFER_BINDING, 4))
        return false;
    if (gles.hasDrawIndirect && !matches(GL_DRAW_INDIRECT_BUFFER_BINDING, 5))
        return false;
    // The device may offer more binding points than the cache keeps. Stopping at the smaller of
    // count and capacity keeps the walk out of the next target's entries; with count 0 nothing is
    // queried and the check passes.
    auto indexedMatch = [this](GLenum query, uint32_t first, int32_t count, int32_t capacity) {
        for (int32_t i = 0; i < count && i < capacity; ++i)
        {
            GLint actual = 0;
            m_GL.glGetIntegeri_v(query, static_cast<GLuint>(i), &actual);
            if (!MatchesRecorded(actual, m_GL.m_BufferBindings[first + i]))
                return false;
        }
        return true;
    };
    // Each capacity is the distance to the start of the range that follows, or to the end of the
    // cache for atomic counters.
    return indexedMatch(GL_UNIFORM_BUFFER_BINDING, kGLUniformBindingFirst, gles.hasUniformBuffers ? gles.maxUniformBufferBindings : 0, kGLTransformFeedbackBindingFirst - kGLUniformBindingFirst)
        // Transform-feedback points only matter for GPU skinning by transform feedback, which
        // the GL device never offers.
        && indexedMatch(GL_ATOMIC_COUNTER_BUFFER_BINDING, kGLAtomicCounterBindingFirst, gles.maxAtomicCounterBufferBindings, kGLBufferBindingCount - kGLAtomicCounterBindingFirst)
        && indexedMatch(GL_SHADER_STORAGE_BUFFER_BINDING, kGLStorageBindingFirst, gles.maxShaderStorageBufferBindings, kGLAtomicCounterBindingFirst - kGLStorageBindingFirst);
}

bool GLStateCacheChecks::CheckCullCache() const
{
    if (!m_GL.m_CacheValid)
        return true;
    // The recorded mode is 0 for culling off, 1 for front and 2 for back. With culling off GL's
    // face mode has no effect and is not compared; GL_FRONT_AND_BACK has no recorded value and
    // fails.
    if (m_GL.glIsEnabled(GL_CULL_FACE) == GL_FALSE)
        return m_GL.m_CullMode == 0;
    GLint mode = 0;
    m_GL.glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    if (mode == GL_FRONT)
        return m_GL.m_CullMode == 1;
    if (mode == GL_BACK)
        return m_GL.m_CullMode == 2;
    return false;
}

bool GLStateCacheChecks::CheckActiveTextureCache() const
{
    if (!m_GL.m_CacheValid)
        return true;
    GLint active = 0;
    m_GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // GL reports an enum while the cache holds an index: unit 3 matches GL_TEXTURE0 + 3.
    return static_cast<uint32_t>(active) == GL_TEXTURE0 + m_GL.m_ActiveTextureUnit;
}

bool GLStateCacheChecks::CheckEnabledCaps() const
{
    return m_GL.CheckEnabledCapsCache();
}
