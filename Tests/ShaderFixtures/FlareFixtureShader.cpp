#include "Tests/ShaderFixtures/FlareFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/Flare.frag.h"
#include "Tests/ShaderFixtures/Shaders/GUITexture.vert.h"

namespace
{
constexpr const char* kFlareShaderGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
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

constexpr float kFlareBlendOne = 1.0f;

bool MakeFlareShaderSlices(std::vector<FixtureSlice>& slices, std::string& error)
{
    return MakeFixtureTexturedColorSlices(slices, kFlareShaderGLSL, std::vector<uint32_t>(std::begin(kGUITexture_vert), std::end(kGUITexture_vert)),
        std::vector<uint32_t>(std::begin(kFlare_frag), std::end(kFlare_frag)), "_FlareTexture", error);
}

SerializedShader* MakeFlareShaderForm()
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Hidden/Internal-Flare";
    SerializedProperty texture;
    texture.m_Name = "_FlareTexture";
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "black";
    texture.m_DefTexture.m_TexDim = 2;
    shader->m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader subShader;
    SerializedPass pass = MakeFixtureAlwaysPass();
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kFlareBlendOne);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kFlareBlendOne);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    return shader;
}
} // namespace

bool AddBuiltinFlareShader(SerializedFileFixture& fixture, std::string& error)
{
    const int64_t localIdentifier = BuiltinTableLocalIdentifier(kBuiltinFlareShaderName, error);
    std::vector<FixtureSlice> slices;
    if (localIdentifier == 0 || !MakeFlareShaderSlices(slices, error))
        return false;
    AddFixtureShader(fixture, localIdentifier, "Hidden/Internal-Flare", MakeFlareShaderForm(), slices);
    return true;
}
