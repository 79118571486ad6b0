/*
 * Adds the sprite mask shader to a fixture file, combining the shared GUI texture vertex stage
 * with an alpha-tested fragment stage. As in the sprite shader, the slices come before the form,
 * so a failed encoding leaves no form behind.
 */
#include "Tests/ShaderFixtures/SpriteMaskFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/SpriteMask.frag.h"

namespace
{
// The test is strict: with a cutoff of 0.5, alpha 0.5 stays and 0.49 is discarded, and a cutoff of
// 0 discards nothing.
constexpr const char* kSpriteMaskFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform float _Cutoff;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    if (texture(_MainTex, vs_TEXCOORD0).a < _Cutoff)
        discard;
    SV_Target0 = vs_COLOR0;
}
#endif
)";
} // namespace

bool AddSpriteMaskFixtureShader(SerializedFileFixture& fixture, std::string& error)
{
    SubProgramBlobGroup values;
    values.name = "SpriteMaskFragment";
    // "_Cutoff" takes 4 bytes at offset 0; the block is rounded up to 16.
    values.size = 16;
    values.params = {{"_Cutoff", 0, 1, 1, 0, 0, 0}};
    std::vector<FixtureSlice> slices;
    if (!MakeFixtureGUITextureStageSlices(kSpriteMaskFragmentGLSL,
            std::vector<uint32_t>(std::begin(kSpriteMask_frag), std::end(kSpriteMask_frag)), "_MainTex", slices, error, &values))
        return false;
    // Factors one and zero replace the target instead of blending, though the colour mask below
    // keeps the colour from being written.
    SerializedShader* form = MakeFixtureTexturedPassForm("_MainTex", "white", 1.0f, 0.0f);
    form->m_Name = kSpriteMaskShaderName;
    form->m_SubShaders[0].m_Passes[0].m_State.rtBlend[0].colMask = SerializedShaderFloatValue(0.0f);
    AddFixtureShader(fixture, kShaderFixtureSpriteMask, kSpriteMaskShaderName, form, slices);
    return true;
}
