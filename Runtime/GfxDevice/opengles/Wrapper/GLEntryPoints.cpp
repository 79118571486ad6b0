/*
 * Fills the wrapper's table of GL function pointers for one context level. LoadGLEntryPoints first
 * expands the entry list, which looks up members by their own names and empties those that exist
 * only under alternative names. GLEntryLoadAlternatives then goes through extension and vendor
 * names in a fixed order, nearly always filling only members that are still null, so the earliest
 * name found wins. Extension queries on the wrapper must already give valid answers for the
 * context, because they decide which names are tried.
 */
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <cstdio>
#include <initializer_list>

#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"

namespace
{
// A null answer means "not found"; the helpers below build their store-or-keep decisions on it.
void* GLEntryLookup(const char* name)
{
    return GetGLDisplayServices().GetGLProcAddress(name);
}

// Stored whatever the lookup answers.
template <typename Function>
void GLEntryFetch(Function& member, const char* name)
{
    // Writes null too, so loading again for another context cannot leave a pointer from the
    // previous one in the member.
    member = reinterpret_cast<Function>(GLEntryLookup(name));
}

// Stored only when found, replacing what the member held.
template <typename Function>
void GLEntryReplace(Function& member, const char* name)
{
    // A failed lookup leaves the member untouched, so a preferred name can be tried without losing
    // a working entry.
    if (void* address = GLEntryLookup(name))
        member = reinterpret_cast<Function>(address);
}

// Looked up only while the member is still empty, and stored only when found.
template <typename Function>
void GLEntryIfEmpty(Function& member, const char* name)
{
    if (member == nullptr)
        GLEntryReplace(member, name);
}

// Pairs the extension to test with the entry to load. They are kept apart because one does not
// follow from the other: GL_ARB_texture_view goes with the unsuffixed glTextureView,
// GL_OES_texture_view with glTextureViewOES.
struct GLEntryAlternative
{
    const char* extension;
    const char* name;
};

// The first extension of the list that the driver offers names the entry; the later ones are
// not looked at, even when its entry is not found.
template <typename Function>
void GLEntryFromFirstExtension(GLApiWrapper& api, Function& member, std::initializer_list<GLEntryAlternative> alternatives)
{
    for (const GLEntryAlternative& alternative : alternatives)
    {
        if (api.HasExtension(alternative.extension))
        {
            // With both the OES and EXT texture view extensions offered, only glTextureViewOES is
            // tried. If the member already holds an entry, the search still ends here and changes
            // nothing.
            GLEntryIfEmpty(member, alternative.name);
            return;
        }
    }
}

// The debug-output entries under one suffix ("" for the unsuffixed names).
void GLEntryLoadDebugOutput(GLApiWrapper& api, const char* suffix)
{
    // The parameter is auto& because the members have different function pointer types, and the
    // reference lets the lambda store into the wrapper itself.
    const auto load = [suffix](auto& member, const char* name) {
        // The longest name here, glDebugMessageCallbackKHR, needs 25 characters and the
        // terminator. A name beyond 63 characters would be cut by snprintf and looked up in its
        // shortened form.
        char suffixed[64];
        std::snprintf(suffixed, sizeof(suffixed), "%s%s", name, suffix);
        GLEntryIfEmpty(member, suffixed);
    };
    load(api.glDebugMessageControl, "glDebugMessageControl");
    load(api.glDebugMessageCallback, "glDebugMessageCallback");
    load(api.glDebugMessageInsert, "glDebugMessageInsert");
    load(api.glObjectLabel, "glObjectLabel");
    load(api.glGetObjectLabel, "glGetObjectLabel");
    load(api.glPushDebugGroup, "glPushDebugGroup");
    load(api.glPopDebugGroup, "glPopDebugGroup");
}

// The order of the steps is the order of preference. Moving a step, or turning an if-empty fill
// into a replace, can change which driver function a member calls.
void GLEntryLoadAlternatives(GLApiWrapper& api, int32_t level)
{
    // 1
    if (api.HasExtension("GL_ARB_draw_buffers_blend"))
    {
        GLEntryIfEmpty(api.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        GLEntryIfEmpty(api.glBlendEquationi, "glBlendEquationiARB");
        GLEntryIfEmpty(api.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    // 2: the EXT function wins over a core one.
    GLEntryReplace(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
    // 3
    GLEntryIfEmpty(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    // glRenderbufferStorageMultisample prefers EXT, then what it already held, then IMG, APPLE and
    // NV. Each of these last three is looked up only if the names before it gave nothing.
    GLEntryIfEmpty(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    GLEntryIfEmpty(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    GLEntryIfEmpty(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    GLEntryIfEmpty(api.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    GLEntryIfEmpty(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    // 4 and 5: ES contexts take the KHR names only, core contexts the unsuffixed ones.
    if (IsGLESContextLevel(level))
        GLEntryLoadDebugOutput(api, "KHR");
    if (IsGLCoreContextLevel(level))
        GLEntryLoadDebugOutput(api, "");
    // 6
    GLEntryIfEmpty(api.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    GLEntryIfEmpty(api.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    GLEntryIfEmpty(api.glLabelObjectEXT, "glLabelObjectEXT");
    GLEntryIfEmpty(api.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    // 7
    GLEntryIfEmpty(api.glGenQueries, "glGenQueriesEXT");
    GLEntryIfEmpty(api.glDeleteQueries, "glDeleteQueriesEXT");
    GLEntryIfEmpty(api.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    GLEntryIfEmpty(api.glBeginQuery, "glBeginQueryEXT");
    GLEntryIfEmpty(api.glEndQuery, "glEndQueryEXT");
    // The NV name is a second fallback, looked up only when the EXT lookup above left the member
    // null.
    GLEntryIfEmpty(api.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
    // 8: texture buffers only from ES 3.1 and GL 4.3, whatever else the driver offers.
    const bool core43 = level >= kGLContextLevelCore43 && level <= kGLContextLevelCore45;
    if (level == kGLContextLevelES31 || level == kGLContextLevelES31AEP)
        GLEntryIfEmpty(api.glTexBuffer, "glTexBufferEXT");
    // The range test needs the context level constants to stay in ascending order, with no
    // unrelated level between Core43 and Core45.
    if (core43)
    {
        GLEntryIfEmpty(api.glTexBuffer, "glTexBuffer");
        GLEntryIfEmpty(api.glTextureView, "glTextureView");
    }
    // 9
    if (!core43)
    {
        // From GL 4.3 on, texture views are part of core and were handled above; other levels need
        // one of these extensions.
        GLEntryFromFirstExtension(api, api.glTextureView,
            {{"GL_ARB_texture_view", "glTextureView"}, {"GL_OES_texture_view", "glTextureViewOES"},
                {"GL_EXT_texture_view", "glTextureViewEXT"}});
    }
    // 10
    if (api.HasExtension("GL_OES_texture_3D"))
    {
        GLEntryIfEmpty(api.glTexImage3D, "glTexImage3DOES");
        GLEntryIfEmpty(api.glTexSubImage3D, "glTexSubImage3DOES");
    }
    // 11
    if (api.HasExtension("GL_OES_vertex_array_object"))
    {
        GLEntryIfEmpty(api.glBindVertexArray, "glBindVertexArrayOES");
        GLEntryIfEmpty(api.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        GLEntryIfEmpty(api.glGenVertexArrays, "glGenVertexArraysOES");
    }
    // 12
    GLEntryFromFirstExtension(api, api.glDrawBuffers,
        {{"GL_EXT_draw_buffers", "glDrawBuffersEXT"}, {"GL_NV_draw_buffers", "glDrawBuffersNV"}});
    // 13, 14, 15
    if (api.HasExtension("GL_NV_read_buffer"))
        GLEntryIfEmpty(api.glReadBuffer, "glReadBufferNV");
    if (api.HasExtension("GL_NV_framebuffer_blit"))
        GLEntryIfEmpty(api.glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard entry can live in the invalidate member because both functions take a target, a
    // count and a list of attachments.
    if (api.HasExtension("GL_EXT_discard_framebuffer"))
        GLEntryIfEmpty(api.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    // 16
    if (api.HasExtension("GL_EXT_map_buffer_range"))
    {
        GLEntryIfEmpty(api.glMapBufferRange, "glMapBufferRangeEXT");
        GLEntryIfEmpty(api.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // Both names feed one member: the EXT spelling is looked up only if the OES one is not
        // found.
        GLEntryIfEmpty(api.glUnmapBuffer, "glUnmapBufferOES");
        GLEntryIfEmpty(api.glUnmapBuffer, "glUnmapBufferEXT");
    }
    // 17
    if (api.HasExtension("GL_OES_map_buffer"))
    {
        GLEntryIfEmpty(api.glMapBufferOES, "glMapBufferOES");
        GLEntryIfEmpty(api.glUnmapBuffer, "glUnmapBufferOES");
    }
    // 18
    if (api.HasExtension("GL_OES_get_program_binary"))
    {
        GLEntryIfEmpty(api.glGetProgramBinary, "glGetProgramBinaryOES");
        GLEntryIfEmpty(api.glProgramBinary, "glProgramBinaryOES");
    }
    // 19
    GLEntryFromFirstExtension(api, api.glCopyImageSubData,
        {{"GL_OES_copy_image", "glCopyImageSubDataOES"}, {"GL_EXT_copy_image", "glCopyImageSubDataEXT"}});
    // 20
    GLEntryFromFirstExtension(api, api.glPatchParameteri,
        {{"GL_OES_tessellation_shader", "glPatchParameteriOES"}, {"GL_EXT_tessellation_shader", "glPatchParameteriEXT"}});
    // 21
    GLEntryFromFirstExtension(api, api.glDrawElementsBaseVertex,
        {{"GL_OES_draw_elements_base_vertex", "glDrawElementsBaseVertexOES"},
            {"GL_EXT_draw_elements_base_vertex", "glDrawElementsBaseVertexEXT"}});
    // Lists the extensions in the same order as the call above, so when both members start empty
    // they are loaded from the same extension and not from a mix of OES and EXT.
    GLEntryFromFirstExtension(api, api.glDrawElementsInstancedBaseVertex,
        {{"GL_OES_draw_elements_base_vertex", "glDrawElementsInstancedBaseVertexOES"},
            {"GL_EXT_draw_elements_base_vertex", "glDrawElementsInstancedBaseVertexEXT"}});
    // 22
    GLEntryFromFirstExtension(api, api.glTexPageCommitmentARB,
        {{"GL_ARB_sparse_texture", "glTexPageCommitmentARB"}, {"GL_EXT_sparse_texture", "glTexPageCommitmentEXT"}});
    // 23
    if (api.HasExtension("GL_EXT_texture_storage"))
    {
        GLEntryIfEmpty(api.glTexStorage2D, "glTexStorage2DEXT");
        GLEntryIfEmpty(api.glTexStorage3D, "glTexStorage3DEXT");
    }
    // 24
    GLEntryFromFirstExtension(api, api.glBlendBarrierKHR,
        {{"GL_KHR_blend_equation_advanced", "glBlendBarrierKHR"}, {"GL_NV_blend_equation_advanced", "glBlendBarrierNV"}});
    // 25
    if (level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP && api.HasExtension("GL_OVR_multiview"))
    {
        // The multisampled variant is nested because it needs both extensions; the plain multiview
        // entry does not depend on the second one.
        GLEntryIfEmpty(api.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (api.HasExtension("GL_OVR_multiview_multisampled_render_to_texture"))
            GLEntryIfEmpty(api.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    // 26
    if (api.HasExtension("GL_ARB_direct_state_access"))
        GLEntryIfEmpty(api.glGetTextureParameteriv, "glGetTextureParameteriv");
}
} // namespace

// The two passes cannot be swapped: the alternatives test for null, and a later fetch by own name
// would overwrite what they found, possibly with null.
void LoadGLEntryPoints(GLApiWrapper& api, int32_t level)
{
    // Every member by its own name; the alternative-only members start empty.
#define QUELT_GL_ENTRY(name, returnType, parameters) GLEntryFetch(api.name, #name);
// Clearing matters on a repeated load, since the if-empty helpers would otherwise take a pointer
// from the earlier load as already found.
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) api.name = nullptr;
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
    GLEntryLoadAlternatives(api, level);
}
