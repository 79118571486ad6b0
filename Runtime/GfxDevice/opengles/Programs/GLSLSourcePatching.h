#pragma once
// The text rules that adapt cross-compiled vertex and fragment texts to the context and to known
// driver behaviour before they are compiled. Insertions go to the insertion point after the
// leading preamble (white space, line comments, directive lines, block comments); searches are
// plain byte-wise substring searches. Geometry and tessellation texts are never changed.
//
//     vertex:   AddGLSLVersionLine, CheckGLSLVertexTextures, PrepareGLSLVertexText
//     fragment: AddGLSLVersionLine, PrepareGLSLFragmentText
//
// The texts come from data files: every rule takes any bytes and reads only inside the text.
// Pure functions (the vertex-texture check reports through the log): any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Memory/Containers/StringFwd.h"

struct GpuCapabilitiesGLES;

/// What the rules look at, taken from the GL section of the capabilities.
struct GLSLPatchConditions
{
    int32_t contextLevel = 0;
    bool hasVertexTextureFetch = false;
    bool isAdreno = false;
    bool isNVIDIA = false;
    bool hasHighpFragment = false;
    bool needsPowerVRTextureLodWorkaround = false;
};

GLSLPatchConditions GetGLSLPatchConditions(const GpuCapabilitiesGLES& caps);

/// Position of the first character after the leading preamble; a NUL byte ends the text.
size_t SkipGLSLPreamble(std::string_view text);

/// ES levels: "#version 100\n" in front of a text that has "#version" nowhere. True when added.
bool AddGLSLVersionLine(core::string& text, const GLSLPatchConditions& conditions);
/// False (with the error reported) when the device has no vertex texture units and the vertex text
/// samples textures; the vertex stage is then left out.
bool CheckGLSLVertexTextures(const core::string& vertex, const GLSLPatchConditions& conditions);
/// Adreno: `out` = `in` with "#define QUELT_ADRENO_ES3 1\n" at the insertion point; else a copy.
void PatchGLSLSource(const core::string& in, core::string& out, const GLSLPatchConditions& conditions);
/// ES fragment texts without "precision highp float" or "precision mediump float": the default
/// precision statement at the insertion point. True when added.
bool AddGLSLDefaultPrecision(core::string& fragment, const GLSLPatchConditions& conditions);
/// NVIDIA without vertex texture units: empties the "#extension" line that names
/// "GL_OES_EGL_image_external" (its newline stays). True when removed.
bool RemoveGLSLExternalImageExtension(core::string& vertex, const GLSLPatchConditions& conditions);
/// PowerVR texture-LOD workaround: "textureCubeLodEXT" loses its "EXT" (three spaces instead) and
/// "textureCubeGradEXT" becomes "textureCubeGradARB"; the length stays. True when it applied.
bool RewriteGLSLCubeLodCalls(core::string& fragment, const GLSLPatchConditions& conditions);

/// The vertex text as it is compiled: the Adreno define, then the NVIDIA extension removal.
void PrepareGLSLVertexText(const core::string& vertex, core::string& out, const GLSLPatchConditions& conditions);
/// The fragment text as it is compiled: the default precision, the Adreno define, then (only when
/// `rewriteCubeLod` is asked for a second attempt) the texture-LOD rewrite.
void PrepareGLSLFragmentText(const core::string& fragment, core::string& out, const GLSLPatchConditions& conditions,
    bool rewriteCubeLod);
