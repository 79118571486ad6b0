/*
 * Encodes the halo's fragment stage, as GLSL text and as a SPIR-V module, into per-platform slices
 * and adds them to a fixture file with a one-pass shader form.
 */
#include "Tests/ShaderFixtures/HaloFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/Halo.frag.h"

namespace
{
// The fragment stage: the vertex colour times the falloff's alpha.
constexpr const char* kHaloFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _HaloFalloff;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0 * texture(_HaloFalloff, vs_TEXCOORD0).a;
}
#endif
)";

// Blend factor one for source and destination: overlapping halos add up.
constexpr float kHaloBlendOne = 1.0f;
} // namespace

bool AddHaloFixtureShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, std::string& error)
{
    std::vector<FixtureSlice> slices;
    // Encoding comes first, so a failure returns before anything has been added to the fixture.
    if (!MakeFixtureGUITextureStageSlices(kHaloFragmentGLSL, std::vector<uint32_t>(std::begin(kHalo_frag), std::end(kHalo_frag)),
            "_HaloFalloff", slices, error))
        return false;
    SerializedShader* form = MakeFixtureTexturedPassForm("_HaloFalloff", "white", kHaloBlendOne, kHaloBlendOne);
    // The name goes both into the form and to the fixture call below, so one body can be stored
    // under different names and path IDs.
    form->m_Name = name;
    AddFixtureShader(fixture, pathID, name, form, slices);
    return true;
}
