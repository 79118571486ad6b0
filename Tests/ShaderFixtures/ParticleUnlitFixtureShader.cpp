/*
 * Puts a textured, vertex-coloured shader together from a GLSL fragment stage written here and its
 * precompiled SPIR-V counterpart. Both are encoded into slices first, then joined with a
 * single-pass form and added to the fixture under the given path ID.
 */
#include "Tests/ShaderFixtures/ParticleUnlitFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/ParticleUnlit.frag.h"

namespace
{
// The stages link by name in this GLSL version, so the `vs_` inputs must match the vertex stage's
// outputs. The SPIR-V words come from a separate source: a change to the shading has to be made in
// both.
constexpr const char* kParticleUnlitFragmentGLSL = R"(#ifdef FRAGMENT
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

// The stored blend factors: the source replaces the destination.
constexpr float kParticleUnlitBlendOne = 1.0f;
constexpr float kParticleUnlitBlendZero = 0.0f;
} // namespace

bool AddParticleUnlitFixtureShader(SerializedFileFixture& fixture, int64_t pathID, std::string& error)
{
    // The slices are made before the fixture is touched, so a failed encoding adds nothing to it.
    std::vector<FixtureSlice> slices;
    if (!MakeFixtureGUITextureStageSlices(kParticleUnlitFragmentGLSL,
            std::vector<uint32_t>(std::begin(kParticleUnlit_frag), std::end(kParticleUnlit_frag)), "_MainTex", slices, error))
        return false;
    SerializedShader* form = MakeFixtureTexturedPassForm("_MainTex", "white", kParticleUnlitBlendOne, kParticleUnlitBlendZero);
    form->m_Name = kParticleUnlitFixtureShaderName;
    AddFixtureShader(fixture, pathID, kParticleUnlitFixtureShaderName, form, slices);
    return true;
}
