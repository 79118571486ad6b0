/*
 * Adds the alpha-blended sprite shader to a fixture file by pairing its own fragment stage with
 * the shared GUI texture vertex stage. The program slices are made first and the serialized form
 * second, so a failed encoding returns before there is a form to release.
 */
#include "Tests/ShaderFixtures/SpriteDefaultFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/SpriteDefault.frag.h"

namespace
{
// Holds the fragment half alone; the input names must equal the outputs of the shared vertex
// stage, since GLSL matches them by name.
constexpr const char* kSpriteDefaultFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
}
#endif
)";

// The stored blend factors: source alpha, one minus source alpha.
constexpr float kBlendSourceAlpha = 5.0f;
// Source alpha 0.25 with colour 1 over a stored 0.5 gives 1 * 0.25 + 0.5 * 0.75 = 0.625.
constexpr float kBlendOneMinusSourceAlpha = 10.0f;
} // namespace

bool AddSpriteDefaultFixtureShader(SerializedFileFixture& fixture, std::string& error)
{
    std::vector<FixtureSlice> slices;
    if (!MakeFixtureGUITextureStageSlices(kSpriteDefaultFragmentGLSL,
            std::vector<uint32_t>(std::begin(kSpriteDefault_frag), std::end(kSpriteDefault_frag)), "_MainTex", slices, error))
        return false;
    SerializedShader* form = MakeFixtureTexturedPassForm("_MainTex", "white", kBlendSourceAlpha, kBlendOneMinusSourceAlpha);
    form->m_Name = kSpriteDefaultShaderName;
    // The tag goes on the form's first sub-shader, which the helper must therefore have created.
    form->m_SubShaders[0].m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Transparent");
    AddFixtureShader(fixture, kShaderFixtureSpriteDefault, kSpriteDefaultShaderName, form, slices);
    return true;
}
