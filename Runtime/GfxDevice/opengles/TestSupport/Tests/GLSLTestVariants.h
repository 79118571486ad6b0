#pragma once
// Test data: shader variants in the cross-compiler's form ("#ifdef VERTEX" and "#ifdef FRAGMENT"
// sections, "in_POSITION0" inputs, "hlslcc_mtx4x4" matrices declared as vector arrays, a uniform
// block, an "hlslcc_zcmp" shadow sampler), for the program tests and the scene harness's scenes.
// Each variant exists per dialect: desktop GLSL 3.30, ES 3.00 and ES 1.00 (the last without
// uniform blocks, which ES 2.0 lacks; rule-added version line and precision).
//
//     const GLSLTestVariant& lit = GetGLSLTestVariant("Test/Lit", kGLContextLevelCore45);
//     record.m_ShaderName = lit.name;
//     CreateGLSLGpuProgram(program, 7, lit.text.c_str(), lit.text.size(), record);
//
// Variants (all read position, normal and texture coordinate 0; the world and view-projection
// matrices as "hlslcc_mtx4x4quelt_ObjectToWorld" and "hlslcc_mtx4x4quelt_MatrixVP"):
//   "Test/Lit"     _MainTex_ST (vertex vec4), uniform block "PerMaterial" {vec4 _Tint; vec3
//                  _LightDir; float _Intensity;} (loose uniforms on ES 1.00), _MainTex, _Mode (int)
//   "Test/Shadow"  as Test/Lit, plus "hlslcc_zcmp_ShadowTex" (sampler2DShadow of _ShadowTex)
//   "Test/Unlit"   position only, loose _Color
//   "Test/Broken"  a fragment stage that does not compile (an undeclared identifier)
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"

struct GLSLTestVariant
{
    const char* name;
    std::string text;
};

namespace GLSLTestVariantText
{
// $V is the dialect's version line, $IN/$OUT the stage interface keywords, $FRAG the fragment
// output, $TEX the 2D sampling function, $BLOCK the material values (a block or loose uniforms).
inline const char* kLitVertex = R"(#ifdef VERTEX
$V
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
uniform vec4 _MainTex_ST;
$BLOCK
$IN_V vec4 in_POSITION0;
$IN_V vec3 in_NORMAL0;
$IN_V vec2 in_TEXCOORD0;
$OUT vec2 vs_TEXCOORD0;
$OUT vec3 vs_NORMAL0;
vec4 u_xlat0;
vec4 u_xlat1;
void main()
{
    u_xlat0 = in_POSITION0.yyyy * hlslcc_mtx4x4quelt_ObjectToWorld[1];
    u_xlat0 = hlslcc_mtx4x4quelt_ObjectToWorld[0] * in_POSITION0.xxxx + u_xlat0;
    u_xlat0 = hlslcc_mtx4x4quelt_ObjectToWorld[2] * in_POSITION0.zzzz + u_xlat0;
    u_xlat0 = u_xlat0 + hlslcc_mtx4x4quelt_ObjectToWorld[3];
    u_xlat1 = u_xlat0.yyyy * hlslcc_mtx4x4quelt_MatrixVP[1];
    u_xlat1 = hlslcc_mtx4x4quelt_MatrixVP[0] * u_xlat0.xxxx + u_xlat1;
    u_xlat1 = hlslcc_mtx4x4quelt_MatrixVP[2] * u_xlat0.zzzz + u_xlat1;
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[3] * u_xlat0.wwww + u_xlat1;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = mat3(hlslcc_mtx4x4quelt_ObjectToWorld[0].xyz, hlslcc_mtx4x4quelt_ObjectToWorld[1].xyz,
        hlslcc_mtx4x4quelt_ObjectToWorld[2].xyz) * in_NORMAL0;
}
#endif
)";

inline const char* kLitFragment = R"(#ifdef FRAGMENT
$V
$BLOCK
uniform sampler2D _MainTex;
$SHADOW_DECL
uniform int _Mode;
$IN_F vec2 vs_TEXCOORD0;
$IN_F vec3 vs_NORMAL0;
$FRAG_DECL
void main()
{
    vec4 albedo = $TEX(_MainTex, vs_TEXCOORD0) * _Tint;
    float light = max(dot(normalize(vs_NORMAL0), normalize(_LightDir)), 0.0) * _Intensity;
    if (_Mode == 1)
        light = 1.0;
    $SHADOW_USE
    $FRAG = vec4(albedo.rgb * light, albedo.a);
}
#endif
)";

inline const char* kUnlit = R"(#ifdef VERTEX
$V
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
$IN_V vec4 in_POSITION0;
void main()
{
    vec4 world = hlslcc_mtx4x4quelt_ObjectToWorld[0] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_ObjectToWorld[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4quelt_ObjectToWorld[2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * world.wwww;
}
#endif
#ifdef FRAGMENT
$V
uniform vec4 _Color;
$FRAG_DECL
void main()
{
    $FRAG = _Color;
}
#endif
)";

inline const char* kBrokenFragment = R"(#ifdef FRAGMENT
$V
$FRAG_DECL
void main()
{
    $FRAG = undeclaredColor;
}
#endif
)";

inline void ReplaceAll(std::string& text, const char* from, const std::string& to)
{
    const size_t length = std::strlen(from);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, length, to);
}

inline std::string ForDialect(std::string text, int32_t level)
{
    const bool es2 = level == kGLContextLevelES20;
    const bool es = IsGLESContextLevel(level);
    const std::string block = es2 ? "uniform vec4 _Tint;\nuniform vec3 _LightDir;\nuniform float _Intensity;"
                                  : "layout(std140) uniform PerMaterial {\n    vec4 _Tint;\n    vec3 _LightDir;\n    float _Intensity;\n};";
    // Longer placeholders first, so that "$IN_V" is not read as "$IN" ...
    ReplaceAll(text, "$SHADOW_DECL", es2 ? "" : "uniform highp sampler2DShadow hlslcc_zcmp_ShadowTex;");
    ReplaceAll(text, "$SHADOW_USE", es2 ? "" : "light *= texture(hlslcc_zcmp_ShadowTex, vec3(vs_TEXCOORD0, 0.5));");
    ReplaceAll(text, "$FRAG_DECL", es2 ? "" : "layout(location = 0) out vec4 SV_Target0;");
    ReplaceAll(text, "$FRAG", es2 ? "gl_FragColor" : "SV_Target0");
    ReplaceAll(text, "$BLOCK", block);
    ReplaceAll(text, "$IN_V", es2 ? "attribute" : "in");
    ReplaceAll(text, "$IN_F", es2 ? "varying" : "in");
    ReplaceAll(text, "$OUT", es2 ? "varying" : "out");
    ReplaceAll(text, "$TEX", es2 ? "texture2D" : "texture");
    ReplaceAll(text, "$V", es2 ? "" : (es ? "#version 300 es" : "#version 330"));
    return text;
}
} // namespace GLSLTestVariantText

/// The named variant in the dialect of `level`; "Test/Shadow" on ES 1.00 has no shadow sampler.
inline GLSLTestVariant GetGLSLTestVariant(const char* name, int32_t level)
{
    using namespace GLSLTestVariantText;
    std::string text;
    if (std::strcmp(name, "Test/Lit") == 0)
    {
        std::string fragment = kLitFragment;
        ReplaceAll(fragment, "$SHADOW_DECL", "");
        ReplaceAll(fragment, "$SHADOW_USE", "");
        text = std::string(kLitVertex) + fragment;
    }
    else if (std::strcmp(name, "Test/Shadow") == 0)
        text = std::string(kLitVertex) + kLitFragment;
    else if (std::strcmp(name, "Test/Unlit") == 0)
        text = kUnlit;
    else if (std::strcmp(name, "Test/Broken") == 0)
        text = std::string(kLitVertex) + kBrokenFragment;
    return GLSLTestVariant {name, ForDialect(text, level)};
}
