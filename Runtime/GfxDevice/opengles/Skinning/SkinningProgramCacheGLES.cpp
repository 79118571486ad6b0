/*
 * Builds and keeps one linked transform feedback program for each combination of channels, bones
 * per vertex, storage kind and capacity. Get looks the key up and, on a miss, compiles the
 * generated vertex shader, pairs it with the shared fragment shader, names the captured outputs,
 * links, and prepares the bone binding. An entry is stored only after all of that succeeded, so a
 * failed build leaves the map as it was. Release empties the cache, after which pointers handed
 * out by Get are dead and requests queued with them must not run.
 */
#include "Runtime/GfxDevice/opengles/Skinning/SkinningProgramCacheGLES.h"

#include <map>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using SkinningProgramMap = std::map<uint64_t, SkinningProgram>;

SkinningProgramMap* g_SkinningPrograms = nullptr;
uint32_t g_SkinningFragmentShader = 0;

// Does nothing when the map exists, so the start-up callback and SkinningPrograms can both call it
// in either order.
void CreateSkinningProgramMap(void*)
{
    if (g_SkinningPrograms == nullptr)
        g_SkinningPrograms = new SkinningProgramMap();
}

void DestroySkinningProgramMap(void*)
{
    delete g_SkinningPrograms;
    g_SkinningPrograms = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_SkinningProgramMapRegistration(&CreateSkinningProgramMap, &DestroySkinningProgramMap, 0);

SkinningProgramMap& SkinningPrograms()
{
    // Runners that never run the start-up callbacks (tools, tests) still get a map.
    CreateSkinningProgramMap(nullptr);
    return *g_SkinningPrograms;
}

bool IsValidShader(uint32_t shader)
{
    return IsValidGLName(shader);
}

// Compiles the fragment shader once for all programs. A failure resets the name to 0, so the next
// request compiles it again.
bool BuildSkinningFragmentShader(GLApiWrapper& gl, bool gles)
{
    if (IsValidShader(g_SkinningFragmentShader))
        return true;
    core::string text(kMemTempAlloc);
    text.append("#version ");
    text.append(gles ? "300 es" : "150");
    text.append("\n");
    text.append("\n");
    // GLSL ES gives floats no default precision in a fragment shader, so the output would not
    // compile without this line.
    if (gles)
        text.append("precision lowp float;\n");
    text.append("out vec4 outcol;\n");
    text.append("void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n");
    g_SkinningFragmentShader = gl.CreateShader(kGLFragmentShader, text.c_str());
    if (!gl.CheckShader(g_SkinningFragmentShader) || !IsValidShader(g_SkinningFragmentShader))
    {
        g_SkinningFragmentShader = 0;
        PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
        return false;
    }
    return true;
}

void MakeCurrent(GLApiWrapper& gl, uint32_t program)
{
    if (DeviceStateGLES* state = GetDeviceStateGLES(gl))
        state->BindProgram(program, false, 0, 0);
    else
        gl.UseProgram(program, false);
}
} // namespace

const SkinningProgram* SkinningProgramCache::Get(GLApiWrapper& gl, uint32_t channelMask, int32_t bonesPerVertex,
    int32_t storageKind, uint32_t boneCapacity)
{
    // The capacity belongs in the key because it is written into the shader text as
    // max_bone_count: 8 and 16 bones need two programs. Capacities come rounded up to multiples of
    // 8, so 9 to 16 bones share one.
    const uint64_t key = MakeKey(channelMask, uint32_t(bonesPerVertex), uint32_t(storageKind), boneCapacity);
    SkinningProgramMap& programs = SkinningPrograms();
    const auto found = programs.find(key);
    if (found != programs.end())
        return &found->second;

    const bool gles = IsGLESContextLevel(GetGpuCapabilities().gles.contextLevel);
    if (!BuildSkinningFragmentShader(gl, gles))
        return nullptr;

    uint32_t vertexShader = 0;
    {
        const core::string text = GenerateSkinningVertexShader(channelMask, bonesPerVertex, boneCapacity, storageKind, gles);
        vertexShader = gl.CreateShader(kGLVertexShader, text.c_str());
    }
    if (!gl.CheckShader(vertexShader) || !IsValidShader(vertexShader))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }

    uint32_t program = gl.CreateProgram(vertexShader, 0, 0, 0, g_SkinningFragmentShader);
    // The order here is the order of the captured data in the destination: position, normal,
    // tangent. With all three, a vertex takes 12 + 12 + 16 = 40 bytes.
    const char* varyings[3];
    int32_t varyingCount = 0;
    if ((channelMask & 1u) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((channelMask & kSkinningNormalChannelBit) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((channelMask & kSkinningTangentChannelBit) != 0)
        varyings[varyingCount++] = "out_tangent";
    if (program != 0)
    {
        // Varyings take effect at the next link, so they have to be named before LinkProgram.
        gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
        gl.LinkProgram(program);
    }
    if (program == 0 || !gl.CheckProgram(program) || !IsValidGLName(program))
    {
        // Nothing else would ever use this vertex shader.
        gl.DeleteShader(vertexShader);
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        return nullptr;
    }

    SkinningProgram entry;
    entry.m_Program = program;
    entry.m_VertexShader = vertexShader;
    if (storageKind == kSkinningBonesUniformBlock)
    {
        const GLuint index = gl.glGetUniformBlockIndex(program, "MtxBlock");
        // Binding point 0 is where BoneStorageUniformBuffer::Bind puts its buffer; the two must
        // agree.
        gl.glUniformBlockBinding(program, index, 0);
        entry.m_BonesBinding = int32_t(index);
    }
    else if (storageKind != kSkinningBonesUniformArray)
    {
        entry.m_BonesBinding = gl.glGetUniformLocation(program, "bones");
        // glUniform1i sets a uniform of the current program, so the program is made current first.
        // The value 0 is the texture unit that BoneStorageTexture binds to, and it stays with the
        // program, so it is set just once.
        MakeCurrent(gl, program);
        gl.glUniform1i(entry.m_BonesBinding, 0);
    }
    else
        entry.m_BonesBinding = gl.glGetUniformLocation(program, "bones");
    // Map nodes stay in place when others are added, which keeps the returned pointer valid until
    // Release.
    return &programs.emplace(key, entry).first->second;
}

void SkinningProgramCache::Release(GLApiWrapper& gl)
{
    // The programs may still have this shader attached. GL then only marks it for deletion and
    // frees it once no program holds it.
    if (IsValidShader(g_SkinningFragmentShader))
        gl.DeleteShader(g_SkinningFragmentShader);
    g_SkinningFragmentShader = 0;
    if (g_SkinningPrograms == nullptr)
        return;
    for (auto& [key, entry] : *g_SkinningPrograms)
    {
        gl.DeleteProgram(entry.m_Program);
        gl.DeleteShader(entry.m_VertexShader);
    }
    g_SkinningPrograms->clear();
}

size_t SkinningProgramCache::GetProgramCount()
{
    return g_SkinningPrograms != nullptr ? g_SkinningPrograms->size() : 0;
}

uint32_t SkinningProgramCache::GetSharedFragmentShader()
{
    return g_SkinningFragmentShader;
}
