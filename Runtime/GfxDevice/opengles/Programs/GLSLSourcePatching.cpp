/*
 * Edits shader text in place or into an output string so that it suits the context and the driver,
 * steered by a small set of conditions copied from the capabilities. A scanner finds where the
 * leading comments and directives end, and the define and the precision statement go in there. The
 * version line goes to the very front and has to be added before the other edits, which then land
 * behind it. The two Prepare functions chain the remaining rules in a fixed order and leave their
 * input untouched.
 */
#include "Runtime/GfxDevice/opengles/Programs/GLSLSourcePatching.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GpuCapabilitiesGLES.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr int32_t kGLSLPatchFirstESLevel = 1;
constexpr int32_t kGLSLPatchLastESLevel = 4;

// The default level 0 is outside the range, so default-made conditions add neither a version line
// nor a precision statement.
bool IsGLSLPatchESLevel(int32_t level)
{
    return level >= kGLSLPatchFirstESLevel && level <= kGLSLPatchLastESLevel;
}

bool GLSLTextContains(const core::string& text, const char* what)
{
    return text.find(what) != core::string::npos;
}

// isspace of the C locale.
bool IsGLSLPreambleSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The position is at most the text's size, so a text that is all preamble gets the insertion
// appended. Each call scans again and therefore sees earlier insertions.
void InsertAtGLSLPreambleEnd(core::string& text, const char* insertion)
{
    const size_t at = SkipGLSLPreamble(std::string_view(text.c_str(), text.size()));
    text.insert(at, insertion);
}
} // namespace

GLSLPatchConditions GetGLSLPatchConditions(const GpuCapabilitiesGLES& caps)
{
    GLSLPatchConditions conditions;
    conditions.contextLevel = caps.contextLevel;
    conditions.hasVertexTextureFetch = caps.hasVertexTextureFetch != 0;
    conditions.isAdreno = caps.isAdreno;
    conditions.isNVIDIA = caps.isNVIDIA;
    conditions.hasHighpFragment = caps.hasHighpFragment;
    conditions.needsPowerVRTextureLodWorkaround = caps.needsPowerVRTextureLodWorkaround;
    return conditions;
}

size_t SkipGLSLPreamble(std::string_view text)
{
    const size_t size = text.size();
    auto atEnd = [&](size_t at) { return at >= size || text[at] == '\0'; };
    auto startsWith = [&](size_t at, char a, char b) { return at + 1 < size && text[at] == a && text[at + 1] == b; };
    // Past the "*/" that closes a block comment opened at `at`, or the end.
    auto skipBlockComment = [&](size_t at) {
        at += 2;
        while (!atEnd(at) && !startsWith(at, '*', '/'))
            ++at;
        return atEnd(at) ? at : at + 2;
    };

    // Each round passes white space and then one comment or directive, and the first other
    // character ends the scan. In "#version 100\n// a\nvoid" the rounds stop at 12, 17 and finally
    // 18, the "v". Every continue has moved at forward by at least one character, so the loop
    // ends.
    size_t at = 0;
    for (;;)
    {
        if (atEnd(at))
            return at;
        while (!atEnd(at) && IsGLSLPreambleSpace(text[at]))
            ++at;
        if (atEnd(at))
            return at;
        const bool lineComment = startsWith(at, '/', '/');
        if (lineComment || text[at] == '#')
        {
            // The newline (or carriage return) is left for the white-space skip. A block comment
            // inside a directive ends this line's scan: what follows it is looked at afresh.
            while (!atEnd(at) && text[at] != '\n' && text[at] != '\r')
            {
                if (!lineComment && startsWith(at, '/', '*'))
                {
                    at = skipBlockComment(at);
                    break;
                }
                ++at;
            }
            continue;
        }
        if (startsWith(at, '/', '*'))
        {
            at = skipBlockComment(at);
            continue;
        }
        return at;
    }
}

bool AddGLSLVersionLine(core::string& text, const GLSLPatchConditions& conditions)
{
    // The search covers the whole text, comments included, so a "#version" anywhere blocks the
    // insertion. Position 0 is used because GLSL allows nothing but white space and comments
    // before that line.
    if (!IsGLSLPatchESLevel(conditions.contextLevel) || GLSLTextContains(text, "#version"))
        return false;
    text.insert(0, "#version 100\n");
    return true;
}

bool CheckGLSLVertexTextures(const core::string& vertex, const GLSLPatchConditions& conditions)
{
    if (conditions.hasVertexTextureFetch)
        return true;
    // Both names are needed, since "texture2D" does not contain "tex2D". Longer names such as
    // "texture2DLod" match too.
    if (!GLSLTextContains(vertex, "texture2D") && !GLSLTextContains(vertex, "tex2D"))
        return true;
    ReportLogEntry("GLES20: vprog textures are used, but not supported.\n", 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

void PatchGLSLSource(const core::string& in, core::string& out, const GLSLPatchConditions& conditions)
{
    out.assign(in);
    if (conditions.isAdreno)
        InsertAtGLSLPreambleEnd(out, "#define QUELT_ADRENO_ES3 1\n");
}

bool AddGLSLDefaultPrecision(core::string& fragment, const GLSLPatchConditions& conditions)
{
    // GLSL ES gives fragment shaders no default precision for float, so a text that declares none
    // would not compile. Either statement found anywhere counts as declared, even within a
    // conditional block.
    if (!IsGLSLPatchESLevel(conditions.contextLevel) || GLSLTextContains(fragment, "precision highp float") ||
        GLSLTextContains(fragment, "precision mediump float"))
        return false;
    InsertAtGLSLPreambleEnd(fragment, conditions.hasHighpFragment ? "precision highp float;\n" : "precision mediump float;\n");
    return true;
}

bool RemoveGLSLExternalImageExtension(core::string& vertex, const GLSLPatchConditions& conditions)
{
    if (conditions.hasVertexTextureFetch || !conditions.isNVIDIA)
        return false;
    const size_t name = vertex.find("GL_OES_EGL_image_external");
    if (name == core::string::npos)
        return false;
    // rfind from `name` finds a match that starts at or before it.
    const size_t directive = vertex.rfind("#extension", name);
    if (directive == core::string::npos)
        return false;
    // Keeping the newline leaves the numbers of the following lines unchanged: "#extension
    // GL_OES_EGL_image_external : require\nvoid" becomes "\nvoid". A directive on the last line
    // without a newline is erased up to the end.
    const size_t newline = vertex.find('\n', directive);
    vertex.erase(directive, newline == core::string::npos ? core::string::npos : newline - directive);
    return true;
}

bool RewriteGLSLCubeLodCalls(core::string& fragment, const GLSLPatchConditions& conditions)
{
    if (!conditions.needsPowerVRTextureLodWorkaround)
        return false;
    if (!GLSLTextContains(fragment, "textureCubeLodEXT") && !GLSLTextContains(fragment, "textureCubeGradEXT"))
        return false;
    PrintConsole("textureCubeLodEXT or textureCubeGradEXT usage detected.\n");
    PrintConsole("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n");
    PrintConsole("replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a workaround.\n");
    constexpr size_t kCallLength = 11; // "textureCube"
    // Both replacements keep the length, so the size and the positions found stay valid throughout
    // the loop.
    const size_t size = fragment.size();
    for (size_t at = fragment.find("textureCube"); at != core::string::npos; at = fragment.find("textureCube", at + kCallLength))
    {
        const char* call = fragment.c_str() + at;
        const size_t left = size - at;
        // The full names have 17 and 18 characters, and checking what is left first keeps memcmp
        // inside the text. "EXT" starts at 11 + 3 = 14 in the Lod name and at 11 + 4 = 15 in the
        // Grad name. Plain textureCube calls match neither and pass unchanged.
        if (left >= 17 && std::memcmp(call + kCallLength, "LodEXT", 6) == 0)
            std::memcpy(fragment.data() + at + 14, "   ", 3);
        else if (left >= 18 && std::memcmp(call + kCallLength, "GradEXT", 7) == 0)
            std::memcpy(fragment.data() + at + 15, "ARB", 3);
    }
    return true;
}

void PrepareGLSLVertexText(const core::string& vertex, core::string& out, const GLSLPatchConditions& conditions)
{
    PatchGLSLSource(vertex, out, conditions);
    RemoveGLSLExternalImageExtension(out, conditions);
}

void PrepareGLSLFragmentText(const core::string& fragment, core::string& out, const GLSLPatchConditions& conditions,
    bool rewriteCubeLod)
{
    core::string precise(fragment, kMemTempAlloc);
    // The precision statement goes in first, yet the define ends up above it: the second scan
    // stops at "precision", which is no directive. "#version 100\nvoid" thus becomes the version
    // line, the define, the precision statement, then "void".
    AddGLSLDefaultPrecision(precise, conditions);
    PatchGLSLSource(precise, out, conditions);
    if (rewriteCubeLod)
        RewriteGLSLCubeLodCalls(out, conditions);
}
