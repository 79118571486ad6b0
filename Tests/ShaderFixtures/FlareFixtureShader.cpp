/*
 * Encodes the flare's fragment stage with the shared GUI texture stages and stores the result,
 * with additive blending, at the identifier looked up in the built-in table.
 */
#include "Tests/ShaderFixtures/FlareFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/Flare.frag.h"

namespace
{
// The fragment stage: the texture at uv0 times the vertex colour.
constexpr const char* kFlareFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _FlareTexture;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0;
}
#endif
)";

// Blend factor one for source and destination: the flares add up.
constexpr float kFlareBlendOne = 1.0f;
} // namespace

bool AddBuiltinFlareShader(SerializedFileFixture& fixture, std::string& error)
{
    // Zero means the lookup failed. It is tested first, so the encoding is then skipped and the
    // lookup's `error` is what the caller sees.
    const int64_t localIdentifier = BuiltinTableLocalIdentifier(kBuiltinFlareShaderName, error);
    std::vector<FixtureSlice> slices;
    if (localIdentifier == 0
        || !MakeFixtureGUITextureStageSlices(kFlareFragmentGLSL, std::vector<uint32_t>(std::begin(kFlare_frag), std::end(kFlare_frag)),
            "_FlareTexture", slices, error))
        return false;
    // With blend one and one, the "black" default makes a flare without a texture add no light to
    // the target.
    SerializedShader* form = MakeFixtureTexturedPassForm("_FlareTexture", "black", kFlareBlendOne, kFlareBlendOne);
    form->m_Name = "Hidden/Internal-Flare";
    AddFixtureShader(fixture, localIdentifier, "Hidden/Internal-Flare", form, slices);
    return true;
}
