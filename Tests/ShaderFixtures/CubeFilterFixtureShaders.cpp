/*
 * Adds three hidden shaders that copy, blend and blur cubemaps, each drawn with one shared vertex
 * stage. A CubeFilterShaderDescription drives the work: MakeCubeFilterShaderSlices turns it into
 * GL and Vulkan programs, MakeCubeFilterShaderForm into the property list and the pass, and
 * AddBuiltinCubeFilterShaders joins both under the identifier looked up by resource name. The
 * order of textures and floats in a description fixes units, bindings and offsets, so it has to
 * agree with the compiled modules.
 */
#include "Tests/ShaderFixtures/CubeFilterFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/CubeBlend.frag.h"
#include "Tests/ShaderFixtures/Shaders/CubeBlur.frag.h"
#include "Tests/ShaderFixtures/Shaders/CubeCopy.frag.h"
#include "Tests/ShaderFixtures/Shaders/CubeFilter.vert.h"

namespace
{
// The shared head of the GL texts. It opens the fragment section and leaves it open: each fragment
// text appended to it brings its uniforms, its main and the closing "#endif". The matrix is kept
// as four columns, and the sum of column times component is the matrix product.
constexpr const char* kCubeFilterVertexGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
in vec4 in_POSITION0;
in vec3 in_TEXCOORD0;
out vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * in_POSITION0.wwww;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 330
in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
)";

constexpr const char* kCubeCopyFragmentGLSL = R"(uniform samplerCube _MainTex;
uniform float _Level;
void main()
{
    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level);
}
#endif
)";

// A "_value" of 0 gives "_TexA" alone and 1 gives "_TexB" alone, both read at the same level.
constexpr const char* kCubeBlendFragmentGLSL = R"(uniform samplerCube _TexA;
uniform samplerCube _TexB;
uniform float _Level;
uniform float _value;
void main()
{
    SV_Target0 = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);
}
#endif
)";

// A box filter over a square of samples. A radius of 2 takes 5 x 5 = 25 samples and the upper
// limit of 8 takes 17 x 17 = 289; adding 0.5 rounds, so 1.5 also becomes 2. A face runs from -1 to
// 1, hence the factor 2: with "_Texel" 1/64 and "_Scale" 1 the step is 1/32. Multiplying by the
// largest component keeps the step right for directions that do not lie on the unit cube.
constexpr const char* kCubeBlurFragmentGLSL = R"(uniform samplerCube _MainTex;
uniform float _Level;
uniform float _Texel;
uniform float _Scale;
uniform float _Radius;
void main()
{
    vec3 d = vs_TEXCOORD0;
    vec3 a = abs(d);
    // The two axes of the face the direction points through.
    vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 v = a.y >= a.x && a.y >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    float step = _Texel * _Scale * 2.0 * max(a.x, max(a.y, a.z));
    int radius = int(clamp(_Radius, 0.0, 8.0) + 0.5);
    vec4 sum = vec4(0.0);
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
            sum += textureLod(_MainTex, d + (float(i) * u + float(j) * v) * step, _Level);
    float side = float(2 * radius + 1);
    SV_Target0 = sum / (side * side);
}
#endif
)";

// Position (0) and uv0 (3).
constexpr uint32_t kCubeFilterShaderChannels = (1u << 0) | (1u << 3);
// A cube texture binding without a sampler of its own.
constexpr uint32_t kCubeFilterTextureExtra = 0xFFFFFF04u;

// One cube filter shader: its fragment stage, the cubemaps it samples (texture units and set-1
// bindings in order), the floats of its fragment block in order and which of its inputs the
// shader lists as material properties (the blend's stay on the material; the others come with
// each draw).
struct CubeFilterShaderDescription
{
    const char* resourceName;
    const char* shaderName;
    const char* fragmentGLSL;
    std::vector<uint32_t> fragmentModule;
    const char* fragmentBlock;
    // The position in this list is the texture unit on GL and the binding on Vulkan.
    std::vector<const char*> textures;
    // At most four, since the fragment block built below has 16 bytes and each float takes four.
    std::vector<const char*> floats;
    // Names repeated from `floats`, not further inputs.
    std::vector<const char*> materialFloats;
};

bool MakeCubeFilterShaderSlices(const CubeFilterShaderDescription& filter, std::vector<FixtureSlice>& slices, std::string& error)
{
    // The last number of an entry is its index here: the matrix has 0 and the floats follow from
    // 1, so the blur's "_Radius" gets 4.
    std::vector<SubProgramBlobParam> glParams = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}};
    for (size_t i = 0; i < filter.floats.size(); ++i)
        glParams.push_back({filter.floats[i], 0, 1, 1, 0, 0, uint32_t(i + 1)});
    const std::string text = std::string(kCubeFilterVertexGLSL) + filter.fragmentGLSL;
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    // Both entries carry the whole text with both sections. Only the vertex entry names the
    // channels it reads; the fragment entry passes 0.
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry = MakeFixtureGLSLEntry(text, nullptr, vertexStage ? kCubeFilterShaderChannels : 0u, glParams);
        for (size_t unit = 0; unit < filter.textures.size(); ++unit)
            entry.bindings.push_back({filter.textures[unit], 0, uint32_t(unit), kCubeFilterTextureExtra});
        gl.second.push_back(entry);
    }
    slices.push_back(gl);

    FixtureVulkanBlock vertexBlock;
    vertexBlock.group.name = "CubeFilterVertex";
    // One 4 x 4 matrix of floats: 16 x 4 bytes.
    vertexBlock.group.size = 64;
    vertexBlock.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}};
    vertexBlock.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragmentBlock;
    fragmentBlock.group.name = filter.fragmentBlock;
    fragmentBlock.group.size = 16;
    // Here the last number is a byte offset, not an index as on GL: the blur's four floats lie at
    // 0, 4, 8 and 12 and fill the block exactly.
    for (size_t i = 0; i < filter.floats.size(); ++i)
        fragmentBlock.group.params.push_back({filter.floats[i], 0, 1, 1, 0, 0, uint32_t(4 * i)});
    fragmentBlock.bindWord = FixtureVulkanBlockWord(2, false);
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        // Each entry holds both modules and both blocks, whichever stage it stands for. On failure
        // `slices` already has the GL part, so the caller must not use it.
        if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kCubeFilter_vert), std::end(kCubeFilter_vert)), filter.fragmentModule,
                nullptr, vertexStage ? kCubeFilterShaderChannels : 0u, {vertexBlock, fragmentBlock}, entry, error))
            return false;
        // Textures sit in set 1 in list order, visible to the fragment stage.
        for (size_t binding = 0; binding < filter.textures.size(); ++binding)
            entry.bindings.push_back(
                {filter.textures[binding], 0, MakeBindingWord(1, uint32_t(binding), kBindingStageFragment), kCubeFilterTextureExtra});
        vulkan.second.push_back(entry);
    }
    slices.push_back(vulkan);
    return true;
}

// Builds the part of the shader that is the same for all platforms: its properties and a single
// pass without depth write.
SerializedShader* MakeCubeFilterShaderForm(const CubeFilterShaderDescription& filter)
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = filter.shaderName;
    // Every cubemap is listed as a property with the default texture "grey", also where a draw
    // normally supplies it.
    for (const char* name : filter.textures)
    {
        SerializedProperty texture;
        texture.m_Name = name;
        texture.m_Description = "Cubemap";
        texture.m_Type = kSerializedPropertyTexture;
        texture.m_DefTexture.m_DefaultName = "grey";
        texture.m_DefTexture.m_TexDim = 4;
        shader->m_PropInfo.m_Props.push_back(texture);
    }
    // Only the blend adds a float here; for the other two filters the list is empty and the loop
    // does nothing.
    for (const char* name : filter.materialFloats)
    {
        SerializedProperty value;
        value.m_Name = name;
        value.m_Description = "Value";
        value.m_Type = kSerializedPropertyFloat;
        shader->m_PropInfo.m_Props.push_back(value);
    }
    SerializedSubShader subShader;
    SerializedPass pass = MakeFixtureAlwaysPass();
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    return shader;
}
} // namespace

bool AddBuiltinCubeFilterShaders(SerializedFileFixture& fixture, std::string& error)
{
    // In ascending local identifiers, as the file keeps its objects.
    const CubeFilterShaderDescription filters[] = {
        {kBuiltinCubeBlendShaderName, "Hidden/CubeBlend", kCubeBlendFragmentGLSL,
            std::vector<uint32_t>(std::begin(kCubeBlend_frag), std::end(kCubeBlend_frag)), "CubeBlendFragment", {"_TexA", "_TexB"},
            {"_Level", "_value"}, {"_value"}},
        {kBuiltinCubeBlurShaderName, "Hidden/CubeBlur", kCubeBlurFragmentGLSL,
            std::vector<uint32_t>(std::begin(kCubeBlur_frag), std::end(kCubeBlur_frag)), "CubeBlurFragment", {"_MainTex"},
            {"_Level", "_Texel", "_Scale", "_Radius"}, {}},
        {kBuiltinCubeCopyShaderName, "Hidden/CubeCopy", kCubeCopyFragmentGLSL,
            std::vector<uint32_t>(std::begin(kCubeCopy_frag), std::end(kCubeCopy_frag)), "CubeCopyFragment", {"_MainTex"}, {"_Level"}, {}},
    };
    for (const CubeFilterShaderDescription& filter : filters)
    {
        const int64_t localIdentifier = BuiltinTableLocalIdentifier(filter.resourceName, error);
        std::vector<FixtureSlice> slices;
        // An identifier of 0 means the lookup found no entry, and then no programs are built.
        // Filters added in earlier rounds stay in the fixture when a later one fails.
        if (localIdentifier == 0 || !MakeCubeFilterShaderSlices(filter, slices, error))
            return false;
        // The shader object is created only now, after the steps that can fail, so no early return
        // leaves one behind.
        AddFixtureShader(fixture, localIdentifier, filter.shaderName, MakeCubeFilterShaderForm(filter), slices);
    }
    return true;
}
