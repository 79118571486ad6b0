/*
 * Builds the full-screen copy shaders, their test variants and the depth normals shader, each as
 * GLSL and SPIR-V, and adds them to a fixture file. A blit is a row of data: one function turns
 * the row into the two program slices, another into the serialized form with its property list and
 * render state, and the two must describe the same texture, float and stages. Built-in shaders
 * take their identifier from the engine's resource table or a constant, test shaders from
 * constants. The slices are made before the form, so an encoding failure returns before a shader
 * object exists.
 */
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopy.frag.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopy.vert.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopyDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopyWithDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/BlitTexArraySlice.frag.h"
#include "Tests/ShaderFixtures/Shaders/ConvertTexture.frag.h"
#include "Tests/ShaderFixtures/Shaders/DepthNormals.frag.h"
#include "Tests/ShaderFixtures/Shaders/DepthNormals.vert.h"
#include "Tests/ShaderFixtures/Shaders/DepthPackBlit.frag.h"
#include "Tests/ShaderFixtures/Shaders/InvertBlit.frag.h"
#include "Tests/ShaderFixtures/Shaders/TintBlit.frag.h"

namespace
{
} // namespace

// The vertex stage every blit shares; the fragment stage follows it.
const char* const kBlitVertexGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * in_POSITION0.wwww;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 330
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
)";

namespace
{

// The fragment texts start in the middle of a shader: kBlitVertexGLSL has already opened the
// FRAGMENT section and declared vs_TEXCOORD0 and SV_Target0. Each text therefore declares only its
// own uniforms and has to close the section with the final #endif.
constexpr const char* kBlitCopyFragmentGLSL = R"(uniform sampler2D _MainTex;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);
}
#endif
)";

// The sampled depth goes to the depth buffer through gl_FragDepth, which takes effect only with
// the pass's depth writes on, so this stage belongs with writesDepth. The colour output repeats
// the depth in all four channels.
constexpr const char* kBlitCopyDepthFragmentGLSL = R"(uniform sampler2D _MainTex;
void main()
{
    float depth = texture(_MainTex, vs_TEXCOORD0).r;
    gl_FragDepth = depth;
    SV_Target0 = vec4(depth);
}
#endif
)";

// The slice is the third texture coordinate. GLSL rounds it to the nearest layer and does not
// filter between layers, so 1.4 reads layer 1.
constexpr const char* kBlitTexArraySliceFragmentGLSL = R"(uniform sampler2DArray _MainTex;
uniform float _ArraySliceIndex;
void main()
{
    SV_Target0 = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex));
}
#endif
)";

// Adding 0.5 before the cut to int rounds the index, so 2.9999 still selects face 3; whatever is
// not 0 to 4 takes the last direction, face 5. The uv (0.75, 0.5) becomes c = (0.5, 0), which on
// face 0 gives the direction (1, 0, -0.5). The direction needs no normalising for a cube lookup.
constexpr const char* kConvertTextureFragmentGLSL = R"(uniform samplerCube _MainTex;
uniform float _faceIndex;
void main()
{
    // The direction through texel (s, t) of face _faceIndex, as the cube face table maps it.
    vec2 c = vs_TEXCOORD0 * 2.0 - 1.0;
    int face = int(_faceIndex + 0.5);
    vec3 direction = face == 0 ? vec3(1.0, -c.y, -c.x)
        : face == 1 ? vec3(-1.0, -c.y, c.x)
        : face == 2 ? vec3(c.x, 1.0, c.y)
        : face == 3 ? vec3(c.x, -1.0, -c.y)
        : face == 4 ? vec3(c.x, -c.y, 1.0)
        : vec3(-c.x, -c.y, -1.0);
    SV_Target0 = texture(_MainTex, direction);
}
#endif
)";

// Colour and depth come from two textures at the same uv. _dname needs a binding of its own, which
// MakeBlitShaderSlices adds only when secondTexture names it.
constexpr const char* kBlitCopyWithDepthFragmentGLSL = R"(uniform sampler2D _MainTex;
uniform sampler2D _dname;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);
    gl_FragDepth = texture(_dname, vs_TEXCOORD0).r;
}
#endif
)";

// Alpha passes through unchanged: (0.2, 0.5, 1, 0.3) becomes (0.8, 0.5, 0, 0.3).
constexpr const char* kInvertBlitFragmentGLSL = R"(uniform sampler2D _MainTex;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0);
    SV_Target0 = vec4(vec3(1.0) - color.rgb, color.a);
}
#endif
)";

// White comes out as (1, 0.75, 0.5), and alpha is kept.
constexpr const char* kTintBlitFragmentGLSL = R"(uniform sampler2D _MainTex;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0);
    SV_Target0 = vec4(color.rgb * vec3(1.0, 0.75, 0.5), color.a);
}
#endif
)";

// Spreads a depth over three 8-bit channels, highest byte in red. A depth of 0.5 scales to
// 8388607.5, rounds to 8388608 = 128 * 65536, and is written as the bytes 128, 0, 0 with alpha
// 255. The value is read back as red * 65536 + green * 256 + blue, over 16777215.
constexpr const char* kDepthPackBlitFragmentGLSL = R"(uniform sampler2D _MainTex;
void main()
{
    // Past 2^23 a float steps by one, so the rounding of 1.0 can reach 2^24: kept in 24 bits.
    float scaled = min(floor(clamp(texture(_MainTex, vs_TEXCOORD0).r, 0.0, 1.0) * 16777215.0 + 0.5), 16777215.0);
    float high = floor(scaled / 65536.0);
    float middle = floor((scaled - high * 65536.0) / 256.0);
    float low = scaled - high * 65536.0 - middle * 256.0;
    SV_Target0 = vec4(high, middle, low, 255.0) / 255.0;
}
#endif
)";

// Packs the view-space normal into red and green and the depth into blue and alpha. A normal
// facing straight along +z projects to (0.5, 0.5). The view looks down -z, hence the minus sign
// before the depth is scaled. A depth of 0.5 gives fract(0.5) = 0.5 and fract(127.5) = 0.5; blue
// then loses 0.5 / 255 and becomes 127 / 255, so blue + alpha / 255 restores 0.5.
constexpr const char* kDepthNormalsGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixV[4];
uniform vec4 _ProjectionParams;
uniform vec4 hlslcc_mtx4x4quelt_WorldToObject[4];
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec4 vs_NORMALDEPTH;
void main()
{
    mat4 objectToWorld = mat4(hlslcc_mtx4x4quelt_ObjectToWorld[0], hlslcc_mtx4x4quelt_ObjectToWorld[1],
        hlslcc_mtx4x4quelt_ObjectToWorld[2], hlslcc_mtx4x4quelt_ObjectToWorld[3]);
    mat4 viewProjection = mat4(hlslcc_mtx4x4quelt_MatrixVP[0], hlslcc_mtx4x4quelt_MatrixVP[1],
        hlslcc_mtx4x4quelt_MatrixVP[2], hlslcc_mtx4x4quelt_MatrixVP[3]);
    mat4 view = mat4(hlslcc_mtx4x4quelt_MatrixV[0], hlslcc_mtx4x4quelt_MatrixV[1], hlslcc_mtx4x4quelt_MatrixV[2],
        hlslcc_mtx4x4quelt_MatrixV[3]);
    vec4 world = objectToWorld * in_POSITION0;
    gl_Position = viewProjection * world;
    mat4 worldToObject = mat4(hlslcc_mtx4x4quelt_WorldToObject[0], hlslcc_mtx4x4quelt_WorldToObject[1],
        hlslcc_mtx4x4quelt_WorldToObject[2], hlslcc_mtx4x4quelt_WorldToObject[3]);
    // Through the inverse transpose, so a non-uniformly scaled object keeps its normals square to
    // its surfaces.
    vec3 viewNormal = mat3(view) * (in_NORMAL0 * mat3(worldToObject));
    vs_NORMALDEPTH = vec4(viewNormal, -(view * world).z * _ProjectionParams.w);
}
#endif
#ifdef FRAGMENT
#version 330
in vec4 vs_NORMALDEPTH;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMALDEPTH.xyz);
    const float scale = 1.7777;
    vec2 projected = n.xy / (n.z + 1.0) / scale * 0.5 + 0.5;
    float depth = clamp(vs_NORMALDEPTH.w, 0.0, 1.0);
    vec2 encodedDepth = fract(vec2(1.0, 255.0) * depth);
    encodedDepth.x -= encodedDepth.y / 255.0;
    SV_Target0 = vec4(projected, encodedDepth);
}
#endif
)";

// Position (0) and uv0 (3) for the blits; position and normal (1) for the depth normals.
constexpr uint32_t kBlitShaderChannels = (1u << 0) | (1u << 3);
constexpr uint32_t kDepthNormalsShaderChannels = (1u << 0) | (1u << 1);
// Texture bindings without a sampler of their own, by dimension: 2D, cube and 2D array.
constexpr uint32_t kBlitTexture2DExtra = 0xFFFFFF02u;
constexpr uint32_t kBlitTextureCubeExtra = 0xFFFFFF04u;
constexpr uint32_t kBlitTextureArrayExtra = 0xFFFFFF05u;

// Copies a module's words into a vector, so that a description owns its module and the length
// follows from the array's own bounds.
std::vector<uint32_t> SpirvWords(const uint32_t* begin, const uint32_t* end)
{
    return std::vector<uint32_t>(begin, end);
}

// A float the fragment stage of a blit reads, the Vulkan block that holds it, and whether the
// shader lists it as a material property (a global one must not be: the material's own value
// would hide the global's).
struct BlitShaderFloat
{
    const char* name;
    const char* vulkanBlock;
    bool materialProperty;
};
// The null name is what MakeBlitShaderSlices tests before it adds a parameter or a block, and the
// false keeps MakeBlitShaderForm from reading that name.
constexpr BlitShaderFloat kBlitNoFloat = {nullptr, nullptr, false};
constexpr BlitShaderFloat kBlitSliceFloat = {"_ArraySliceIndex", "BlitSliceFragment", true};
constexpr BlitShaderFloat kBlitFaceFloat = {"_faceIndex", "BlitFaceFragment", false};

// One blit shader: its fragment stage, the texture's dimension code, the float it reads (a
// slice or a face index) and whether it writes the depth.
struct BlitShaderDescription
{
    // The rows below fill this struct by position, so a new field belongs at the end with a
    // default, like the last two. This name is only for the lookup in the built-in table, which
    // compares it as a string; rows with a fixed identifier leave it null and must not go through
    // that lookup.
    const char* resourceName;
    const char* shaderName;
    const char* fragmentGLSL;
    // The SPIR-V counterpart of fragmentGLSL. It is paired with the shared vertex module, so it
    // has to accept that module's outputs.
    std::vector<uint32_t> fragmentModule;
    // 2, 4 or 5 in the rows below, matching sampler2D, samplerCube and sampler2DArray in the
    // fragment text. It decides both the binding's extra word and the dimension of the _MainTex
    // property.
    int32_t textureDimension;
    BlitShaderFloat readFloat;
    // Turns on the pass's depth writes and nothing more: a fragment stage that does not set
    // gl_FragDepth stores the depth of the drawn geometry.
    bool writesDepth;
    // The pass tests the depth (LEqual) instead of passing everywhere, as a game's own material does.
    bool testsDepth = false;
    // A second 2D texture the fragment stage reads, bound by name as a global (no material
    // property of the shader hides it).
    const char* secondTexture = nullptr;
};

// A code other than 4 or 5 falls back to the 2D word.
uint32_t BlitTextureExtra(int32_t dimension)
{
    return dimension == 5 ? kBlitTextureArrayExtra : dimension == 4 ? kBlitTextureCubeExtra : kBlitTexture2DExtra;
}

// Appends the GL slice and then the Vulkan slice. On failure the GL slice is already in the list,
// so the caller has to drop the list, as the callers here do by returning.
bool MakeBlitShaderSlices(const BlitShaderDescription& blit, std::vector<FixtureSlice>& slices, std::string& error)
{
    const uint32_t textureExtra = BlitTextureExtra(blit.textureDimension);
    std::vector<SubProgramBlobParam> glParams = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 1}};
    if (blit.readFloat.name != nullptr)
        glParams.push_back({blit.readFloat.name, 0, 1, 1, 0, 0, 2});
    // Both stages get this same full text; the VERTEX and FRAGMENT sections in it keep them apart.
    const std::string text = std::string(kBlitVertexGLSL) + blit.fragmentGLSL;
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        // Only the vertex stage reads vertex attributes, so the fragment entry gets an empty
        // channel mask.
        SubProgramBlobDescription entry = MakeFixtureGLSLEntry(text, nullptr, vertexStage ? kBlitShaderChannels : 0u, glParams);
        entry.bindings.push_back({"_MainTex", 0, 0, textureExtra});
        // The second texture takes the place after _MainTex, 1 instead of 0, here as in the Vulkan
        // entry, and is a 2D texture whatever the dimension of the main one.
        if (blit.secondTexture != nullptr)
            entry.bindings.push_back({blit.secondTexture, 0, 1, kBlitTexture2DExtra});
        // Vertex first, fragment second: AddFixturePassPrograms refers to the entries by this
        // position.
        gl.second.push_back(entry);
    }
    slices.push_back(gl);

    FixtureVulkanBlock vertexBlock;
    vertexBlock.group.name = "BlitVertex";
    // The matrix fills bytes 0 to 63 and the vector bytes 64 to 79, 80 in all.
    vertexBlock.group.size = 80;
    vertexBlock.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 64}};
    vertexBlock.bindWord = FixtureVulkanBlockWord(0, true);
    std::vector<FixtureVulkanBlock> blocks = {vertexBlock};
    if (blit.readFloat.name != nullptr)
    {
        FixtureVulkanBlock sliceBlock;
        sliceBlock.group.name = blit.readFloat.vulkanBlock;
        // The float needs 4 bytes, but the block is sized to a full 16-byte vector.
        sliceBlock.group.size = 16;
        sliceBlock.group.params = {{blit.readFloat.name, 0, 1, 1, 0, 0, 0}};
        // The float is read in the fragment stage, so its block differs from the vertex block in
        // both arguments.
        sliceBlock.bindWord = FixtureVulkanBlockWord(2, false);
        blocks.push_back(sliceBlock);
    }
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        // Each blit shares the vertex module of the plain copy. Both entries receive the two
        // modules and all the blocks, and only their channel masks differ.
        if (!MakeFixtureVulkanEntry(SpirvWords(std::begin(kBlitCopy_vert), std::end(kBlitCopy_vert)), blit.fragmentModule, nullptr,
                vertexStage ? kBlitShaderChannels : 0u, blocks, entry, error))
            return false;
        entry.bindings.push_back({"_MainTex", 0, MakeBindingWord(1, 0, kBindingStageFragment), textureExtra});
        if (blit.secondTexture != nullptr)
            entry.bindings.push_back({blit.secondTexture, 0, MakeBindingWord(1, 1, kBindingStageFragment), kBlitTexture2DExtra});
        vulkan.second.push_back(entry);
    }
    slices.push_back(vulkan);
    return true;
}

// The programs of a pass's two stages, the GLSL one naming the loose vectors the programs read.
void AddFixturePassPrograms(SerializedPass& pass, const std::vector<const char*>& glVectors)
{
    // Bits 1 and 2 stand for the stages 1 and 2 that the loop fills; a stage without its bit here
    // would not be announced by the pass.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // Stage 1 refers to entry 0 and stage 2 to entry 1. One number serves GLSL and Vulkan
        // alike because both slices store the vertex entry first.
        const uint32_t entry = uint32_t(stage - 1);
        SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
        // Indices start at 1, so the first name gets 1. The Vulkan program lists no vectors, since
        // its values lie in blocks.
        for (size_t i = 0; i < glVectors.size(); ++i)
            glProgram.AddVectorParam(glVectors[i], int32_t(i + 1), 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
}

// Makes the description without the program code: the properties, then one subshader with one
// pass. The new object goes straight to AddFixtureShader in the calls below, after the slices have
// succeeded.
SerializedShader* MakeBlitShaderForm(const BlitShaderDescription& blit)
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = blit.shaderName;
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    // Has to be the same dimension as the binding made in MakeBlitShaderSlices, which reads the
    // same field.
    texture.m_DefTexture.m_TexDim = blit.textureDimension;
    shader->m_PropInfo.m_Props.push_back(texture);
    // Lists the float only when a material may set it: _ArraySliceIndex appears as a property,
    // _faceIndex does not.
    if (blit.readFloat.materialProperty)
    {
        SerializedProperty slice;
        slice.m_Name = blit.readFloat.name;
        slice.m_Description = "Index";
        slice.m_Type = kSerializedPropertyFloat;
        shader->m_PropInfo.m_Props.push_back(slice);
    }
    SerializedSubShader subShader;
    SerializedPass pass;
    // 4 is the LEqual test and 8 lets every fragment pass, so by default a blit covers its target
    // whatever depth is there.
    pass.m_State.zTest = SerializedShaderFloatValue(blit.testsDepth ? 4.0f : 8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(blit.writesDepth ? 1.0f : 0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    AddFixturePassPrograms(pass, {"_MainTex_ST"});
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    return shader;
}

// The counterpart of MakeBlitShaderSlices for a shader with its own vertex stage, five parameters
// and no texture, hence no bindings to add.
bool MakeDepthNormalsShaderSlices(std::vector<FixtureSlice>& slices, std::string& error)
{
    const std::vector<SubProgramBlobParam> glParams = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1},
        {"quelt_MatrixV", 0, 4, 4, 1, 0, 2}, {"_ProjectionParams", 0, 1, 4, 0, 0, 3},
        {"quelt_WorldToObject", 0, 4, 4, 1, 0, 4}};
    // As with the blits, the vertex entry comes first and is the one with channels.
    slices.push_back({kShaderFixtureGLPlatform, {MakeFixtureGLSLEntry(kDepthNormalsGLSL, nullptr, kDepthNormalsShaderChannels, glParams),
        MakeFixtureGLSLEntry(kDepthNormalsGLSL, nullptr, 0, glParams)}});

    FixtureVulkanBlock block;
    block.group.name = "DepthNormalsVertex";
    // Three matrices take 192 bytes, the vector brings the next offset to 208, and the last matrix
    // ends at 272. The offsets have to follow the order of the members in the block.
    block.group.size = 272;
    block.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64},
        {"quelt_MatrixV", 0, 4, 4, 1, 0, 128}, {"_ProjectionParams", 0, 1, 4, 0, 0, 192},
        {"quelt_WorldToObject", 0, 4, 4, 1, 0, 208}};
    block.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        if (!MakeFixtureVulkanEntry(SpirvWords(std::begin(kDepthNormals_vert), std::end(kDepthNormals_vert)),
                SpirvWords(std::begin(kDepthNormals_frag), std::end(kDepthNormals_frag)), nullptr,
                vertexStage ? kDepthNormalsShaderChannels : 0u, {block}, entry, error))
            return false;
        vulkan.second.push_back(entry);
    }
    slices.push_back(vulkan);
    return true;
}

// Has no property list, as the programs read no material values. Unlike a blit it draws scene
// geometry, so it tests and writes depth to keep the nearest surface.
SerializedShader* MakeDepthNormalsShaderForm()
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Hidden/Internal-DepthNormalsTexture";
    SerializedSubShader subShader;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    SerializedPass pass;
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    AddFixturePassPrograms(pass, {"_ProjectionParams"});
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    return shader;
}

} // namespace

// Returns the first row in table order with this name, and with this type unless type is null.
// Zero means not found, and only then is the error set, so callers check for 0 before they use the
// result. The name must not be null, since it is compared and put into the message.
int64_t BuiltinTableLocalIdentifier(const char* name, std::string& error, const TypeRecord* type)
{
    // The table is filled anew on each call and gone when the function returns; only the number
    // leaves it.
    BuiltinResourceRegistry table;
    table.RegisterAll();
    for (const BuiltinResourceEntry& entry : table.GetEntries())
    {
        if (std::strcmp(entry.name, name) == 0 && (type == nullptr || entry.type == type))
            return entry.localIdentifier;
    }
    error = std::string("the built-in table has no row for ") + name;
    return 0;
}

// Stops at the first failure and returns false with the shaders added so far still in the fixture,
// so a caller should not go on with the fixture after that.
bool AddBuiltinBlitShaders(SerializedFileFixture& fixture, std::string& error)
{
    const BlitShaderDescription blits[] = {
        {kBuiltinBlitCopyShaderName, "Hidden/BlitCopy", kBlitCopyFragmentGLSL,
            SpirvWords(std::begin(kBlitCopy_frag), std::end(kBlitCopy_frag)), 2, kBlitNoFloat, false},
        {kBuiltinBlitCopyDepthShaderName, "Hidden/BlitCopyDepth", kBlitCopyDepthFragmentGLSL,
            SpirvWords(std::begin(kBlitCopyDepth_frag), std::end(kBlitCopyDepth_frag)), 2, kBlitNoFloat, true},
        {kBuiltinBlitTexArraySliceShaderName, "Hidden/VR/BlitTexArraySlice", kBlitTexArraySliceFragmentGLSL,
            SpirvWords(std::begin(kBlitTexArraySlice_frag), std::end(kBlitTexArraySlice_frag)), 5, kBlitSliceFloat, false},
    };
    const BlitShaderDescription convert = {kBuiltinConvertTextureShaderName, "Hidden/ConvertTexture", kConvertTextureFragmentGLSL,
        SpirvWords(std::begin(kConvertTexture_frag), std::end(kConvertTexture_frag)), 4, kBlitFaceFloat, false};
    // Looks up the identifier, builds the slices and only then creates and adds the form. The
    // identifier test comes first, so a name without a row is reported by the lookup and no
    // programs are encoded for it.
    auto addBlit = [&fixture, &error](const BlitShaderDescription& blit) {
        const int64_t localIdentifier = BuiltinTableLocalIdentifier(blit.resourceName, error);
        std::vector<FixtureSlice> slices;
        if (localIdentifier == 0 || !MakeBlitShaderSlices(blit, slices, error))
            return false;
        AddFixtureShader(fixture, localIdentifier, blit.shaderName, MakeBlitShaderForm(blit), slices);
        return true;
    };
    // In ascending local identifiers, as the file keeps its objects: the depth normals come
    // before the conversion shader.
    for (const BlitShaderDescription& blit : blits)
        if (!addBlit(blit))
            return false;
    // Follows the steps of addBlit by hand, because this shader is not described by a
    // BlitShaderDescription.
    const int64_t depthNormalsIdentifier = BuiltinTableLocalIdentifier(kBuiltinDepthNormalsShaderName, error);
    std::vector<FixtureSlice> depthNormalsSlices;
    if (depthNormalsIdentifier == 0 || !MakeDepthNormalsShaderSlices(depthNormalsSlices, error))
        return false;
    AddFixtureShader(fixture, depthNormalsIdentifier, "Hidden/Internal-DepthNormalsTexture", MakeDepthNormalsShaderForm(),
        depthNormalsSlices);
    return addBlit(convert);
}

// Adds the plain copy stage a second time, under another shader name and the identifier of another
// table row.
bool AddBuiltinVRDistortionShader(SerializedFileFixture& fixture, std::string& error)
{
    // The distortion mesh carries the lens warp in its positions and uvs: the pass only copies.
    const BlitShaderDescription distortion = {kBuiltinVRDistortionShaderName, "Hidden/VR/Internal-VRDistortion",
        kBlitCopyFragmentGLSL, SpirvWords(std::begin(kBlitCopy_frag), std::end(kBlitCopy_frag)), 2, kBlitNoFloat, false};
    const int64_t localIdentifier = BuiltinTableLocalIdentifier(distortion.resourceName, error);
    std::vector<FixtureSlice> slices;
    if (localIdentifier == 0 || !MakeBlitShaderSlices(distortion, slices, error))
        return false;
    AddFixtureShader(fixture, localIdentifier, distortion.shaderName, MakeBlitShaderForm(distortion), slices);
    return true;
}

// Uses a constant identifier instead of a table lookup, so encoding the programs is the only step
// that can report failure.
bool AddBuiltinBlitCopyWithDepthShader(SerializedFileFixture& fixture, std::string& error)
{
    BlitShaderDescription blit = {nullptr, "Hidden/BlitCopyWithDepth", kBlitCopyWithDepthFragmentGLSL,
        SpirvWords(std::begin(kBlitCopyWithDepth_frag), std::end(kBlitCopyWithDepth_frag)), 2, kBlitNoFloat, true};
    // Set by name because the row above stops before the defaulted fields. Without it the sampler
    // for the depth would have no binding in either slice.
    blit.secondTexture = "_dname";
    std::vector<FixtureSlice> slices;
    if (!MakeBlitShaderSlices(blit, slices, error))
        return false;
    AddFixtureShader(fixture, kBuiltinBlitCopyWithDepthLocalIdentifier, blit.shaderName, MakeBlitShaderForm(blit), slices);
    return true;
}

bool AddBlitFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    // The two trailing true values of the tint row are writesDepth and testsDepth: its pass gets
    // test 4 with writes on, the other two test 8 with writes off. The tint stage sets no
    // gl_FragDepth, so it stores the geometry's own depth.
    const std::pair<int64_t, BlitShaderDescription> blits[] = {
        {kShaderFixtureInvertBlit, {nullptr, "Test/InvertBlit", kInvertBlitFragmentGLSL,
            SpirvWords(std::begin(kInvertBlit_frag), std::end(kInvertBlit_frag)), 2, kBlitNoFloat, false}},
        {kShaderFixtureDepthPackBlit, {nullptr, "Test/DepthPackBlit", kDepthPackBlitFragmentGLSL,
            SpirvWords(std::begin(kDepthPackBlit_frag), std::end(kDepthPackBlit_frag)), 2, kBlitNoFloat, false}},
        {kShaderFixtureTintBlit, {nullptr, "Test/TintBlit", kTintBlitFragmentGLSL,
            SpirvWords(std::begin(kTintBlit_frag), std::end(kTintBlit_frag)), 2, kBlitNoFloat, true, true}},
    };
    // Shaders enter the fixture in the order of the rows, and those added before a failing row
    // stay there.
    for (const auto& [pathID, blit] : blits)
    {
        std::vector<FixtureSlice> slices;
        if (!MakeBlitShaderSlices(blit, slices, error))
            return false;
        AddFixtureShader(fixture, pathID, blit.shaderName, MakeBlitShaderForm(blit), slices);
    }
    return true;
}
