// The text rules for drivers: where the preamble ends, and what each rule inserts, removes or
// replaces under which conditions.
#include "Runtime/GfxDevice/opengles/Programs/GLSLSourcePatching.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Copies by size and not up to a terminator, so a NUL left inside a patched text makes a
// comparison fail instead of hiding what follows it.
std::string PatchedStr(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Vertex texture fetch starts on, so a test about its absence has to switch it off itself. Fields
// not set here keep the struct's defaults; the PowerVR test relies on its flag being off that way.
GLSLPatchConditions Conditions(int32_t level, bool highp = true, bool adreno = false)
{
    GLSLPatchConditions conditions;
    conditions.contextLevel = level;
    conditions.hasVertexTextureFetch = true;
    conditions.hasHighpFragment = highp;
    conditions.isAdreno = adreno;
    return conditions;
}

// Runs the two steps in the order the expected texts need: the version line goes into the text in
// place first, then the preparation writes the result to a second string, with the precision line
// behind the version.
std::string Fragment(const char* text, const GLSLPatchConditions& conditions)
{
    core::string fragment(text);
    AddGLSLVersionLine(fragment, conditions);
    core::string out;
    PrepareGLSLFragmentText(fragment, out, conditions, false);
    return PatchedStr(out);
}
} // namespace

TEST(GLSLSourcePatching, ThePreambleEndsAtTheFirstCharacterOutsideCommentsAndDirectives)
{
    struct PreambleCase
    {
        const char* name;
        const char* text;
        const char* rest;
    };
    const PreambleCase cases[] = {
        {"directives and blank lines", "#version 300 es\n\n#extension GL_X : enable\r\nuniform float a;", "uniform float a;"},
        {"a line comment, a directive and a block comment on its own line",
            "// header\n#version 330\n/* block\n comment */\n  in vec4 p;", "in vec4 p;"},
        {"a block comment inside a directive ends the scan of that line", "#define A /* c */ B\nx;", "B\nx;"},
        {"a block comment inside a line comment is part of the comment", "// a /* b\nx;", "x;"},
        {"an unclosed block comment runs to the end", "/* never closed", ""},
        {"a directive at the end of the text", "#version 100", ""},
        {"declarations right away", "float x;", "float x;"},
        {"a NUL ends the text", "#version 100\n", ""},
    };
    for (const PreambleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        const size_t at = SkipGLSLPreamble(text);
        // An offset equal to the size is valid and gives the empty rest of the rows that are all
        // preamble; a larger one would make substr throw, so the test stops here first.
        ASSERT_LE(at, text.size());
        EXPECT_EQ(c.rest, text.substr(at));
    }
    // The table's rows pass through a const char*, which cannot carry a NUL in the middle. Here
    // sizeof - 1 drops the closing terminator and keeps the inner one, and "#version 100" with its
    // newline is 13 characters, so the scan has to stop on the NUL itself.
    const char withNul[] = "#version 100\n\0float x;";
    EXPECT_EQ(13u, SkipGLSLPreamble(std::string_view(withNul, sizeof(withNul) - 1)));
}

TEST(GLSLSourcePatching, ESFragmentTextsGetTheVersionLineThenThePrecisionAtTheInsertionPoint)
{
    struct FragmentCase
    {
        const char* name;
        GLSLPatchConditions conditions;
        const char* text;
        const char* expected;
    };
    // The define and the precision land behind the #version line because GLSL wants that line
    // before any other statement. In the row with only a commented version, the whole comment is
    // preamble, so the precision follows it. The row with two blanks in "precision  highp float"
    // shows that the search for an existing default is literal: the statement is not recognised
    // and a second one is inserted.
    const FragmentCase cases[] = {
        {"ES 2.0 without high precision", Conditions(kGLContextLevelES20, false), "void main() {}",
            "#version 100\nprecision mediump float;\nvoid main() {}"},
        {"ES 2.0 with high precision on Adreno: the define lands between the version and the precision",
            Conditions(kGLContextLevelES20, true, true), "void main() {}",
            "#version 100\n#define QUELT_ADRENO_ES3 1\nprecision highp float;\nvoid main() {}"},
        {"a version only inside a comment still counts as a version line", Conditions(kGLContextLevelES30),
            "// #version 300 es\nvoid main() {}", "// #version 300 es\nprecision highp float;\nvoid main() {}"},
        {"an existing default precision stops the insertion", Conditions(kGLContextLevelES30),
            "#version 300 es\nprecision mediump float;\nvoid main() {}", "#version 300 es\nprecision mediump float;\nvoid main() {}"},
        {"other precision statements do not", Conditions(kGLContextLevelES30),
            "#version 300 es\nprecision  highp float;\nprecision highp int;\n",
            "#version 300 es\nprecision highp float;\nprecision  highp float;\nprecision highp int;\n"},
        {"a desktop level gets neither, but the Adreno define", Conditions(kGLContextLevelCore45, true, true),
            "#version 330\nvoid main() {}", "#version 330\n#define QUELT_ADRENO_ES3 1\nvoid main() {}"},
        {"a desktop level without Adreno is left alone", Conditions(kGLContextLevelCore45), "#version 330\nx;", "#version 330\nx;"},
    };
    for (const FragmentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Fragment(c.text, c.conditions));
    }
}

TEST(GLSLSourcePatching, VertexTexturesWithoutVertexTextureUnitsDropTheStageWithAnError)
{
    GLSLPatchConditions conditions = Conditions(kGLContextLevelES20);
    conditions.hasVertexTextureFetch = false;
    for (const char* sampling : {"texture2D(s, uv)", "tex2Dlod(s, uv)"})
    {
        SCOPED_TRACE(sampling);
        // A fresh capture for each spelling, so the error found belongs to this call and not to
        // the one before.
        LogCapture log;
        EXPECT_FALSE(CheckGLSLVertexTextures(core::string(sampling), conditions));
        EXPECT_TRUE(log.Contains("GLES20: vprog textures are used, but not supported."));
    }
    // One capture spans both accepted calls: "texture(" passes even without vertex texture units,
    // and "texture2D(" passes once they exist. Neither may log anything.
    LogCapture log;
    EXPECT_TRUE(CheckGLSLVertexTextures(core::string("texture(s, uv)"), conditions));
    conditions.hasVertexTextureFetch = true;
    EXPECT_TRUE(CheckGLSLVertexTextures(core::string("texture2D(s, uv)"), conditions));
    EXPECT_TRUE(log.Messages().empty());
}

TEST(GLSLSourcePatching, NVIDIAWithoutVertexTexturesLosesOnlyTheExternalImageExtensionLine)
{
    GLSLPatchConditions conditions = Conditions(kGLContextLevelES30);
    conditions.hasVertexTextureFetch = false;
    conditions.isNVIDIA = true;
    const char* text = "#version 300 es\n#extension GL_EXT_a : enable\n#extension GL_OES_EGL_image_external : require\nx;";
    core::string out;
    PrepareGLSLVertexText(core::string(text), out, conditions);
    EXPECT_EQ("#version 300 es\n#extension GL_EXT_a : enable\n\nx;", PatchedStr(out));

    // With no newline after the directive, the removal has to end at the end of the text and
    // leaves it empty.
    core::string last("#extension GL_OES_EGL_image_external : require");
    EXPECT_TRUE(RemoveGLSLExternalImageExtension(last, conditions));
    EXPECT_EQ("", PatchedStr(last));
    // The extension's name outside an #extension directive is ordinary text and must not be cut.
    core::string noDirective("uniform int GL_OES_EGL_image_external;");
    EXPECT_FALSE(RemoveGLSLExternalImageExtension(noDirective, conditions));
    // Vertex texture fetch is still off here, so the NVIDIA flag alone decides that the same text
    // now stays whole.
    conditions.isNVIDIA = false;
    core::string other(text);
    EXPECT_FALSE(RemoveGLSLExternalImageExtension(other, conditions));
}

TEST(GLSLSourcePatching, ThePowerVRRewriteKeepsTheLengthAndRunsOnlyWithItsFlag)
{
    GLSLPatchConditions conditions = Conditions(kGLContextLevelES20);
    // The text is edited in place and both replacements fill the old width: textureCubeLodEXT has
    // 17 characters and becomes the 14 of textureCubeLod plus 3 blanks, while textureCubeGradEXT
    // and textureCubeGradARB both have 18. The plain textureCube call shares their prefix and must
    // come through unchanged.
    core::string text("a = textureCubeLodEXT(s, v, 0.0); b = textureCubeGradEXT(s, v, dx, dy); c = textureCube(s, v);");
    const std::string before = PatchedStr(text);
    {
        // The block ends this capture before the next one begins, so the silent run and the
        // reporting run are read apart.
        ConsoleCapture console;
        EXPECT_FALSE(RewriteGLSLCubeLodCalls(text, conditions));
        EXPECT_EQ(before, PatchedStr(text));
        EXPECT_EQ("", console.Text());
    }
    conditions.needsPowerVRTextureLodWorkaround = true;
    ConsoleCapture console;
    EXPECT_TRUE(RewriteGLSLCubeLodCalls(text, conditions));
    EXPECT_EQ("a = textureCubeLod   (s, v, 0.0); b = textureCubeGradARB(s, v, dx, dy); c = textureCube(s, v);", PatchedStr(text));
    // Two calls were replaced, yet the report appears once for the whole text.
    EXPECT_EQ("textureCubeLodEXT or textureCubeGradEXT usage detected.\n"
              "GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n"
              "replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a workaround.\n",
        console.Text());

    // The workaround flag is still on; a text without either EXT call reports no change and prints
    // nothing.
    core::string untouched("textureCube(s, v);");
    ConsoleCapture quiet;
    EXPECT_FALSE(RewriteGLSLCubeLodCalls(untouched, conditions));
    EXPECT_EQ("", quiet.Text());
}
