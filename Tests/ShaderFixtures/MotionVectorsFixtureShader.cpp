/*
 * Builds one shader with three passes that write screen motion: one for moving objects and two for
 * the camera's own movement. Each pass exists as GLSL, made from one text with different defines,
 * and as precompiled SPIR-V modules. AddMotionVectorsShader first encodes the programs into two
 * parallel lists, one per platform, then describes the passes, whose sub-programs find their code
 * by index in those lists. The order of programs, stages and pass names must therefore stay the
 * same in both halves. The parameter tables must likewise match the uniforms and block layouts of
 * the shader sources.
 */
#include "Tests/ShaderFixtures/MotionVectorsFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/MotionVectors.frag.h"
#include "Tests/ShaderFixtures/Shaders/MotionVectors.vert.h"
#include "Tests/ShaderFixtures/Shaders/MotionVectorsCamera.frag.h"
#include "Tests/ShaderFixtures/Shaders/MotionVectorsCamera.vert.h"
#include "Tests/ShaderFixtures/Shaders/MotionVectorsCameraOwnDepth.frag.h"

namespace
{
// The GL stages, $CAMERA "#define CAMERA 1" for the camera passes (and "#define OWN_DEPTH 1"
// for the one into a target of its own depth, which writes the depth texture's value as its
// depth); the GL depth texture holds window depth 0..1, which _ZBufferParams linearises as it does
// on every device.
constexpr const char* kMotionVectorsGLSL = R"(#ifdef VERTEX
#version 450
$CAMERA
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
#ifdef CAMERA
out vec3 vs_NEAR;
#else
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];
uniform vec4 hlslcc_mtx4x4_PreviousVP[4];
uniform vec4 hlslcc_mtx4x4_PreviousM[4];
uniform float _MotionVectorDepthBias;
uniform float _HasLastPositionData;
out vec4 vs_CURRENT;
out vec4 vs_PREVIOUS;
#endif
mat4 Matrix(vec4 columns[4])
{
    return mat4(columns[0], columns[1], columns[2], columns[3]);
}
void main()
{
#ifdef CAMERA
    gl_Position = Matrix(hlslcc_mtx4x4quelt_MatrixVP) * vec4(in_POSITION0.xyz, 1.0);
    vs_NEAR = in_NORMAL0;
#else
    vec4 world = Matrix(hlslcc_mtx4x4quelt_ObjectToWorld) * in_POSITION0;
    gl_Position = Matrix(hlslcc_mtx4x4quelt_MatrixVP) * world;
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_CURRENT = Matrix(hlslcc_mtx4x4_NonJitteredVP) * world;
    // A skinned mesh's last-frame vertex comes in the normal.
    vec4 previous = _HasLastPositionData > 0.5 ? vec4(in_NORMAL0, 1.0) : in_POSITION0;
    vs_PREVIOUS = Matrix(hlslcc_mtx4x4_PreviousVP) * (Matrix(hlslcc_mtx4x4_PreviousM) * previous);
#endif
}
#endif
#ifdef FRAGMENT
#version 450
$CAMERA
#ifdef CAMERA
uniform sampler2D _CameraDepthTexture;
uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];
uniform vec4 hlslcc_mtx4x4_PreviousVP[4];
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec3 _WorldSpaceCameraPos;
in vec3 vs_NEAR;
#else
uniform float _ForceNoMotion;
in vec4 vs_CURRENT;
in vec4 vs_PREVIOUS;
#endif
layout(location = 0) out vec4 SV_Target0;
mat4 Matrix(vec4 columns[4])
{
    return mat4(columns[0], columns[1], columns[2], columns[3]);
}
void main()
{
#ifdef CAMERA
    float raw = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;
    float eye = _ProjectionParams.z / (_ZBufferParams.x * raw + _ZBufferParams.y);
    vec3 world = _WorldSpaceCameraPos + (vs_NEAR - _WorldSpaceCameraPos) * (eye / _ProjectionParams.y);
    vec4 current = Matrix(hlslcc_mtx4x4_NonJitteredVP) * vec4(world, 1.0);
    vec4 previous = Matrix(hlslcc_mtx4x4_PreviousVP) * vec4(world, 1.0);
#ifdef OWN_DEPTH
    gl_FragDepth = raw;
#endif
#else
    vec4 current = vs_CURRENT;
    vec4 previous = vs_PREVIOUS;
#endif
    vec2 motion = (current.xy / current.w - previous.xy / previous.w) * 0.5;
#ifndef CAMERA
    if (_ForceNoMotion > 0.0)
        motion = vec2(0.0);
#endif
    SV_Target0 = vec4(motion, 0.0, 1.0);
}
#endif
)";

// Position (0), and the normal (1): an object's last-frame position, the camera quad's
// near-plane point.
constexpr uint32_t kObjectChannels = (1u << 0) | (1u << 1);
constexpr uint32_t kCameraChannels = (1u << 0) | (1u << 1);
constexpr uint32_t kTexture2DExtra = 0xFFFFFF02u;

// Describes a 4 x 4 matrix. The last argument is the value's number for a GL program and its byte
// offset for a Vulkan block, so the same matrix appears as 1 in one table and 64 in another.
SubProgramBlobParam Matrix(const char* name, uint32_t where)
{
    return {name, 0, 4, 4, 1, 0, where};
}
// As Matrix, for a single row: columns is 1 for a float, 3 for a vec3 and 4 for a vec4.
SubProgramBlobParam Vector(const char* name, uint32_t where, uint8_t columns = 4)
{
    return {name, 0, 1, columns, 0, 0, where};
}

/// One kind of pass's programs: its GL loose values (numbered in order), its Vulkan blocks, and
/// the material values the GL programs take from property sheets.
struct MotionVectorsStages
{
    // Read twice: for encoding the GL programs and again for the sub-programs' parameter lists, so
    // both see the same numbers.
    std::vector<SubProgramBlobParam> glParams;
    std::vector<FixtureVulkanBlock> blocks;
};

// The tables of the object pass. The names leave out the "hlslcc_mtx4x4" prefix that the GLSL puts
// before its matrices: "hlslcc_mtx4x4_PreviousM" is listed as "_PreviousM". The vertex stage takes
// the last-frame position from the normal when _HasLastPositionData is above 0.5, and otherwise
// moves the current position by the previous matrices. _ForceNoMotion above 0 makes the fragment
// stage write zero motion.
MotionVectorsStages ObjectStages()
{
    MotionVectorsStages stages;
    stages.glParams = {Matrix("quelt_MatrixVP", 0), Matrix("quelt_ObjectToWorld", 1), Matrix("_NonJitteredVP", 2),
        Matrix("_PreviousVP", 3), Matrix("_PreviousM", 4), Vector("_MotionVectorDepthBias", 5, 1), Vector("_ForceNoMotion", 6, 1),
        Vector("_HasLastPositionData", 7, 1)};
    FixtureVulkanBlock vertex;
    vertex.group.name = "MotionVectorsObjectVertex";
    vertex.group.params = {Matrix("quelt_ObjectToWorld", 0), Matrix("quelt_MatrixVP", 64), Matrix("_NonJitteredVP", 128),
        Matrix("_PreviousVP", 192), Matrix("_PreviousM", 256), Vector("_MotionVectorDepthBias", 320, 1),
        Vector("_HasLastPositionData", 324, 1)};
    // Five matrices of 64 bytes end at 320 and the two floats at 328; the size is rounded up to a
    // multiple of 16, giving 336.
    vertex.group.size = 336;
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "MotionVectorsObjectFragment";
    fragment.group.params = {Vector("_ForceNoMotion", 0, 1)};
    // A single float still takes a full 16-byte block.
    fragment.group.size = 16;
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    stages.blocks = {vertex, fragment};
    return stages;
}

// The tables of both camera passes. The fragment stage turns the depth texel into an eye distance,
// then stretches the ray from the camera through the near-plane point by that distance over the
// near distance: with near 0.5 and eye 10 the ray grows 20 times. The world point found is
// projected with the current and the previous matrix, so only the camera's movement shows.
MotionVectorsStages CameraStages()
{
    MotionVectorsStages stages;
    stages.glParams = {Matrix("quelt_MatrixVP", 0), Matrix("_NonJitteredVP", 1), Matrix("_PreviousVP", 2),
        Vector("_ZBufferParams", 3), Vector("_ProjectionParams", 4), Vector("_WorldSpaceCameraPos", 5, 3)};
    FixtureVulkanBlock vertex;
    vertex.group.name = "MotionVectorsCameraVertex";
    vertex.group.params = {Matrix("quelt_MatrixVP", 0)};
    vertex.group.size = 64;
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "MotionVectorsCameraFragment";
    // Two matrices fill bytes 0 to 127 and three four-component vectors follow at 128, 144 and
    // 160, ending at 176. The camera position takes a full vector here, while the GL table gives
    // it three columns.
    fragment.group.params = {Matrix("_NonJitteredVP", 0), Matrix("_PreviousVP", 64), Vector("_ZBufferParams", 128),
        Vector("_ProjectionParams", 144), Vector("_WorldSpaceCameraPos", 160)};
    fragment.group.size = 176;
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    stages.blocks = {vertex, fragment};
    return stages;
}

/// The passes' programs: the object pass's, the camera's over the scene's depth, the camera's
/// into a target of its own depth.
enum MotionVectorsProgram
{
    kMotionVectorsObjectProgram,
    kMotionVectorsCameraProgram,
    kMotionVectorsOwnDepthProgram,
};

// Turns the shared text into one program by replacing both markers, one per stage. The object
// program gets empty lines. In each variant the motion is half the difference of the two projected
// positions after the divide by w: x 0.5 now and 0.3 last frame gives 0.1, a fraction of the
// screen's width.
std::string MotionVectorsGLSL(MotionVectorsProgram program)
{
    std::string text = kMotionVectorsGLSL;
    const std::string marker = "$CAMERA";
    const char* defines = program == kMotionVectorsObjectProgram ? ""
        : program == kMotionVectorsCameraProgram                 ? "#define CAMERA 1"
                                                                 : "#define CAMERA 1\n#define OWN_DEPTH 1";
    // Each search starts again from the front; it ends because none of the replacement texts
    // contains the marker.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
        text.replace(at, marker.size(), defines);
    return text;
}
} // namespace

// Everything is encoded before the shader object is created and added, so a failed encoding
// returns false with the fixture unchanged.
bool AddMotionVectorsShader(SerializedFileFixture& fixture, std::string& error)
{
    // The two lists grow in step, so one entry index serves both platforms.
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    // Entries 0/1 the object pass's stages, 2/3 the camera pass's over the scene's depth, 4/5 the
    // camera pass's into a target of its own depth.
    for (const MotionVectorsProgram program : {kMotionVectorsObjectProgram, kMotionVectorsCameraProgram, kMotionVectorsOwnDepthProgram})
    {
        const bool camera = program != kMotionVectorsObjectProgram;
        const MotionVectorsStages stages = camera ? CameraStages() : ObjectStages();
        const std::vector<uint32_t> vertexModule = camera
            ? std::vector<uint32_t>(std::begin(kMotionVectorsCamera_vert), std::end(kMotionVectorsCamera_vert))
            : std::vector<uint32_t>(std::begin(kMotionVectors_vert), std::end(kMotionVectors_vert));
        // The own-depth program shares the camera's vertex module and differs only in its fragment
        // module, which also writes depth.
        const std::vector<uint32_t> fragmentModule = program == kMotionVectorsOwnDepthProgram
            ? std::vector<uint32_t>(std::begin(kMotionVectorsCameraOwnDepth_frag), std::end(kMotionVectorsCameraOwnDepth_frag))
            : camera ? std::vector<uint32_t>(std::begin(kMotionVectorsCamera_frag), std::end(kMotionVectorsCamera_frag))
                     : std::vector<uint32_t>(std::begin(kMotionVectors_frag), std::end(kMotionVectors_frag));
        // Vertex before fragment puts vertex stages at even entries and fragment stages at odd
        // ones, as the pass loop below expects.
        for (const bool vertexStage : {true, false})
        {
            // Both entries of a program carry the code of both stages; only the vertex entry names
            // the mesh channels it reads.
            const uint32_t channels = vertexStage ? (camera ? kCameraChannels : kObjectChannels) : 0u;
            SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(MotionVectorsGLSL(program), nullptr, channels, stages.glParams);
            SubProgramBlobDescription vulkanEntry;
            if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, channels, stages.blocks, vulkanEntry, error))
                return false;
            // Only the camera programs sample the depth texture, and both of their entries list
            // it. The GL binding uses a plain slot, the Vulkan one a packed binding word.
            if (camera)
            {
                glEntry.bindings.push_back({"_CameraDepthTexture", 0, 0, kTexture2DExtra});
                vulkanEntry.bindings.push_back({"_CameraDepthTexture", 0, MakeBindingWord(1, 0, kBindingStageFragment), kTexture2DExtra});
            }
            gl.second.push_back(glEntry);
            vulkan.second.push_back(vulkanEntry);
        }
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kMotionVectorsShaderName;
    SerializedSubShader subShader;
    // In the order of MotionVectorsProgram, since the pass index alone picks the entries.
    const char* const names[] = {"OBJECT", "CAMERA", "CAMERA_OWN_DEPTH"};
    for (int32_t passIndex = 0; passIndex < 3; ++passIndex)
    {
        const bool camera = passIndex != 0;
        SerializedPass pass;
        pass.m_Name = names[passIndex];
        pass.m_State.m_Name = names[passIndex];
        // The objects over the scene's depth; the camera's quad everywhere, into a target of its
        // own depth writing the scene's depth there for the objects.
        const bool ownDepth = passIndex == 2;
        pass.m_State.zTest = SerializedShaderFloatValue(camera ? 8.0f : 4.0f);
        // Depth writes are on only where the fragment stage sets gl_FragDepth, so the other two
        // passes leave the target's depth as it is.
        pass.m_State.zWrite = SerializedShaderFloatValue(ownDepth ? 1.0f : 0.0f);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID(camera ? "Always" : "MotionVectors");
        // Bits 1 and 2 stand for the m_Programs slots 1 and 2, which the stage loop below fills.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        const MotionVectorsStages stages = camera ? CameraStages() : ObjectStages();
        for (int stage = 1; stage <= 2; ++stage)
        {
            // Matches the encoding order above: pass 2 with stage 2 gives 2 * 2 + 1 = 5, the
            // fragment entry of the own-depth program.
            const uint32_t entry = uint32_t(passIndex) * 2u + uint32_t(stage - 1);
            SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
            // The values the GL programs take from the material and the batcher's records.
            for (const SubProgramBlobParam& param : stages.glParams)
            {
                const std::string name = param.name;
                // Leaves out the built-in values, which are not taken from those sources; rfind
                // from position 0 is a prefix test. Of the object pass's eight values six remain,
                // of the camera's six only _NonJitteredVP and _PreviousVP.
                if (name.rfind("quelt_", 0) == 0 || name == "_ZBufferParams" || name == "_ProjectionParams" ||
                    name == "_WorldSpaceCameraPos")
                    continue;
                // The values that remain keep their original numbers: _ForceNoMotion is still 6
                // although the two matrices before it were skipped.
                if (param.isMatrix != 0)
                    glProgram.AddMatrixParam(name.c_str(), int32_t(param.index), 0, 0, 4);
                else
                    glProgram.AddVectorParam(name.c_str(), int32_t(param.index), 0, 0, int32_t(param.columnCount));
            }
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            // Uses the same entry index as the GL program but adds no parameters here, as the
            // Vulkan values are described by the blocks in the encoded entry.
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
        }
        subShader.m_Passes.push_back(pass);
    }
    shader->m_SubShaders.push_back(subShader);
    // Comes last, when the passes and both program lists are complete. The order {gl, vulkan}
    // follows that of the sub-programs in each stage.
    AddFixtureShader(fixture, kBuiltinMotionVectorsLocalIdentifier, kMotionVectorsShaderName, shader, {gl, vulkan});
    return true;
}
