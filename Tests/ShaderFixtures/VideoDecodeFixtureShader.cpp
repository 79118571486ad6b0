/*
 * Builds the video decode shader from a table of passes, as GLSL and as SPIR-V, and adds it to a
 * fixture file. The chosen table rows become a list of pass indices, which drives two parallel
 * results: the program entries of each platform and the serialized form whose passes point at
 * those entries by number. Both must walk the same list in the same order, as nothing but position
 * links a pass to its programs. The programs are encoded first, so a failure there leaves the
 * fixture untouched.
 */
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopy.vert.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode0.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode1.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode2.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode3.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode4.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode5.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode6.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecode7.frag.h"
#include "Tests/ShaderFixtures/Shaders/VideoDecodeBody.glsl.h"

namespace
{
// One row of the pass table: the pass's name and its fragment SPIR-V as a half-open range of
// words. The vertex program is the same for every pass and so isn't kept here.
struct VideoDecodePassProgram
{
    const char* name;
    const uint32_t* begin;
    const uint32_t* end;
};
// A row's index is also the PASS number compiled into the GLSL text, so the order here has to
// agree with the branches of the shared shader body and with kCompositePass.
const VideoDecodePassProgram kVideoDecodePasses[] = {
    {"YCbCr_TO_RGB1", std::begin(kVideoDecode0_frag), std::end(kVideoDecode0_frag)},
    {"YCbCrA_TO_RGBAFull", std::begin(kVideoDecode1_frag), std::end(kVideoDecode1_frag)},
    {"YCbCrA_TO_RGBA", std::begin(kVideoDecode2_frag), std::end(kVideoDecode2_frag)},
    {"Flip_RGBA_To_RGBA", std::begin(kVideoDecode3_frag), std::end(kVideoDecode3_frag)},
    {"Flip_RGBASplit_To_RGBA", std::begin(kVideoDecode4_frag), std::end(kVideoDecode4_frag)},
    {"Flip_SemiPlanarYCbCr_To_RGB1", std::begin(kVideoDecode5_frag), std::end(kVideoDecode5_frag)},
    {"Flip_SemiPlanarYCbCrA_To_RGBA", std::begin(kVideoDecode6_frag), std::end(kVideoDecode6_frag)},
    {"Composite_RGBA_TO_RGBA", std::begin(kVideoDecode7_frag), std::end(kVideoDecode7_frag)},
};
constexpr size_t kCompositePass = 7;

// Position (0) and uv0 (3).
constexpr uint32_t kVideoDecodeChannels = (1u << 0) | (1u << 3);
constexpr uint32_t kTexture2DExtra = 0xFFFFFF02u;
// The position is the texture unit: "_MainTex" is 0, "_SecondTex" 1 and "_ThirdTex" 2, on both
// platforms.
const char* const kPlaneTextures[3] = {"_MainTex", "_SecondTex", "_ThirdTex"};

// PASS has to be defined ahead of the body, which is the same text for every pass. The result
// holds both stages, so a pass's vertex and fragment entries are given the same string.
std::string VideoDecodeGLSL(size_t pass)
{
    return std::string(kBlitVertexGLSL) + "uniform sampler2D _MainTex;\nuniform sampler2D _SecondTex;\nuniform sampler2D _ThirdTex;\n"
        + "uniform float _AlphaParam;\n#define PASS " + std::to_string(pass) + "\n" + kVideoDecodeBody_glsl + "#endif\n";
}

// Entries 2i and 2i + 1 of each platform are pass i's vertex and fragment stages.
bool MakeVideoDecodeSlices(const std::vector<size_t>& passes, std::vector<FixtureSlice>& slices, std::string& error)
{
    const std::vector<SubProgramBlobParam> glParams = {
        {"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 1}, {"_AlphaParam", 0, 1, 1, 0, 0, 2}};
    FixtureVulkanBlock vertexBlock;
    vertexBlock.group.name = "BlitVertex";
    // The matrix takes 4 x 4 floats, 64 bytes, so "_MainTex_ST" starts at offset 64 and its 16
    // bytes bring the block to 80. The GL list above holds the same names, but ends in the running
    // numbers 0, 1 and 2 instead of byte offsets.
    vertexBlock.group.size = 80;
    vertexBlock.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 64}};
    vertexBlock.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragmentBlock;
    fragmentBlock.group.name = "VideoDecodeFragment";
    // A single float needs 4 bytes; the block's size is given as a whole 16-byte vector.
    fragmentBlock.group.size = 16;
    fragmentBlock.group.params = {{"_AlphaParam", 0, 1, 1, 0, 0, 0}};
    fragmentBlock.bindWord = FixtureVulkanBlockWord(2, false);
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const size_t pass : passes)
    {
        const VideoDecodePassProgram& program = kVideoDecodePasses[pass];
        for (const bool vertexStage : {true, false})
        {
            // Only the vertex entry names vertex channels; the fragment entry passes 0.
            SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(VideoDecodeGLSL(pass), nullptr,
                vertexStage ? kVideoDecodeChannels : 0u, glParams);
            SubProgramBlobDescription vulkanEntry;
            // Each Vulkan entry carries both modules and both blocks, whichever stage it stands
            // for. A failed encoding returns before anything is added to `slices`.
            if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kBlitCopy_vert), std::end(kBlitCopy_vert)),
                    std::vector<uint32_t>(program.begin, program.end), nullptr, vertexStage ? kVideoDecodeChannels : 0u,
                    {vertexBlock, fragmentBlock}, vulkanEntry, error))
                return false;
            // Both stages' entries list all three planes, also for passes that may sample fewer.
            // GL stores the plain unit, while Vulkan packs it into a binding word marked for the
            // fragment stage.
            for (uint32_t unit = 0; unit < 3; ++unit)
            {
                glEntry.bindings.push_back({kPlaneTextures[unit], 0, unit, kTexture2DExtra});
                vulkanEntry.bindings.push_back({kPlaneTextures[unit], 0, MakeBindingWord(1, unit, kBindingStageFragment), kTexture2DExtra});
            }
            gl.second.push_back(glEntry);
            vulkan.second.push_back(vulkanEntry);
        }
    }
    // Both slices now hold two entries per pass in the same order, 16 for all eight passes, which
    // lets one entry number serve GL and Vulkan alike.
    slices.push_back(gl);
    slices.push_back(vulkan);
    return true;
}

// `firstEntry` is the pass's vertex entry in the slices, and the fragment entry must follow it
// directly.
SerializedPass MakeVideoDecodePass(const std::string& name, uint32_t firstEntry, bool blends)
{
    SerializedPass pass;
    pass.m_Name = name;
    pass.m_State.m_Name = name;
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    if (blends)
    {
        // Source alpha over one minus source alpha: the composite fades the picture over the camera's.
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(5.0f);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(10.0f);
    }
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // The bits are the indices into m_Programs filled below, 1 for vertex and 2 for fragment, so
    // mask and loop have to change together.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        const uint32_t entry = firstEntry + uint32_t(stage - 1);
        SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
        // Declared on the GL subprogram only; for Vulkan the value is a member of the "BlitVertex"
        // block.
        glProgram.AddVectorParam("_MainTex_ST", 1, 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
    return pass;
}

// Returns a newly created form as a raw pointer, which the caller hands on to AddFixtureShader.
// `passes` must be the list the slices were made from.
SerializedShader* MakeVideoDecodeForm(const char* name, const std::vector<size_t>& passes, bool lowerCaseNames)
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    for (const char* textureName : kPlaneTextures)
    {
        SerializedProperty texture;
        texture.m_Name = textureName;
        texture.m_Description = "Plane";
        texture.m_Type = kSerializedPropertyTexture;
        texture.m_DefTexture.m_DefaultName = "white";
        texture.m_DefTexture.m_TexDim = 2;
        shader->m_PropInfo.m_Props.push_back(texture);
    }
    shader->m_PropInfo.m_Props.push_back(MakeFixtureProperty("_AlphaParam", "Alpha", kSerializedPropertyFloat, 1.0f, 0.0f, 0.0f, 0.0f));
    SerializedSubShader subShader;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        std::string passName = kVideoDecodePasses[passes[i]].name;
        // Only the stored name changes; the blend choice below goes by table index and is
        // unaffected. The cast matters because std::tolower is undefined for negative char values.
        if (lowerCaseNames)
            for (char& c : passName)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        // Entries are counted by position in `passes`, not by table index. With
        // "Flip_RGBASplit_To_RGBA" (row 4) left out, row 5 moves to position 4 and uses entries 8
        // and 9.
        subShader.m_Passes.push_back(MakeVideoDecodePass(passName, uint32_t(2 * i), passes[i] == kCompositePass));
    }
    shader->m_SubShaders.push_back(subShader);
    return shader;
}
} // namespace

bool AddVideoDecodeShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, const char* skippedPass,
    bool lowerCaseNames, std::string& error)
{
    // A null `skippedPass`, or one that matches no row, keeps all eight passes. The comparison is
    // case-sensitive against the table's spelling, even when `lowerCaseNames` is set.
    std::vector<size_t> passes;
    for (size_t pass = 0; pass < std::size(kVideoDecodePasses); ++pass)
        if (skippedPass == nullptr || std::strcmp(skippedPass, kVideoDecodePasses[pass].name) != 0)
            passes.push_back(pass);
    std::vector<FixtureSlice> slices;
    if (!MakeVideoDecodeSlices(passes, slices, error))
        return false;
    AddFixtureShader(fixture, pathID, name, MakeVideoDecodeForm(name, passes, lowerCaseNames), slices);
    return true;
}
