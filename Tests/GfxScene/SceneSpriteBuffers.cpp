// Scene "sprite-buffers" (GL core and Vulkan): four full-rectangle sprites of 64 x 64 pixels at 100
// pixels per unit, pivots at their four corners, so that their quads meet at the centre of clip
// space, each drawn from its own device buffers ("Sprite-Mesh-VB", "Sprite-Mesh-IB") through the
// sprite draw description with the device's default colour and normal streams. The program colours
// the left half by the colour (white from the default stream) and the right half by normal plus
// uv0, flat per triangle. The GL reference draws the same quads (the sprites' own positions and
// texture coordinates, copied) with raw GL and constant attributes, the Vulkan reference the same
// quads from the vertex index through the harness's own Vulkan path (a flat colour takes the
// triangle's last vertex on GL and its first on Vulkan, so the two devices' frames differ by that
// convention alone). Log lines:
//   "sprite-buffers: sprite N: S streams, 6 indices"
//   "sprite-buffers: labels Sprite-Mesh-VB Sprite-Mesh-IB" (the GL device itself, direct threading)
//   "sprite-buffers: Sprites B1 VertexData B2 after the scene" (live bytes left by the scene)
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneMeshDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/MeshColor.frag.h"
#include "Tests/GfxScene/Shaders/SpriteBuffersReference.vert.h"

namespace
{
constexpr uint32_t kSpriteSceneChannels = 0x0F;  // position, normal, colour, uv0
constexpr float kSpriteSceneClear[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr int32_t kSpriteSceneCompareAlways = 8;
constexpr int kSpriteSceneSprites = 4;

struct SpriteSceneQuad
{
    float positions[4][3];
    float uvs[4][2];
};

struct SpriteBuffersScene
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord* record = nullptr;
    Texture2D* textures[kSpriteSceneSprites] = {};
    Sprite* sprites[kSpriteSceneSprites] = {};
    SpriteSceneQuad quads[kSpriteSceneSprites] = {};
    std::vector<uint8_t> frame;
    int64_t spriteBytes = 0;
    int64_t vertexBytes = 0;
} s_SpriteScene;

const uint16_t kSpriteSceneIndices[6] = {0, 1, 2, 2, 1, 3};

void CopySpriteQuad(Sprite& sprite, SpriteSceneQuad& quad)
{
    SharedMeshGeometry& geometry = sprite.GetRenderData().GetGeometry();
    VertexData& vertices = geometry.m_VertexData;
    for (int v = 0; v < 4; ++v)
    {
        std::memcpy(quad.positions[v], vertices.GetChannelDataPtr(kVertexChannelVertex) +
            size_t(v) * vertices.GetChannelStride(kVertexChannelVertex), 12);
        std::memcpy(quad.uvs[v], vertices.GetChannelDataPtr(kVertexChannelTexCoord0) +
            size_t(v) * vertices.GetChannelStride(kVertexChannelTexCoord0), 8);
    }
}

// The debug labels of a sprite's two buffers as GL holds them; only on the GL device itself
// (direct threading), whose buffers are its own GL buffer objects.
std::string SpriteSceneLabels(GfxSceneContext& context, const MeshBuffers& buffers)
{
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(context.device);
    if (device == nullptr || device->GetApi().glGetObjectLabel == nullptr)
        return "(not the GL device itself)";
    GLApiWrapper& gl = device->GetApi();
    std::string labels;
    for (const GfxBuffer* buffer : {static_cast<const GfxBuffer*>(buffers.m_Streams[0].buffer), static_cast<const GfxBuffer*>(buffers.m_IndexBuffer)})
    {
        char text[64] = {};
        GLsizei length = 0;
        if (buffer != nullptr)
            gl.glGetObjectLabel(GL_BUFFER, static_cast<const BufferGLES*>(buffer)->GetGLName(), sizeof(text), &length, text);
        labels += (labels.empty() ? "" : " ") + std::string(text, size_t(length));
    }
    return labels;
}

bool RunSpriteBuffers(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("sprite-buffers: the program is desktop GLSL or SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    ResolveStaticVertexLayouts();
    s_SpriteScene.program = vulkan ? MakeVulkanMeshDefaultsProgram(device, s_SpriteScene.record)
                                   : MakeSceneProgram(device, "Test/MeshDefaults", kSceneMeshDefaultsProgram, s_SpriteScene.record);
    if (s_SpriteScene.program == nullptr || !s_SpriteScene.program->IsSupported() || s_SpriteScene.record == nullptr)
    {
        context.Log("sprite-buffers: the program did not build\n");
        return false;
    }
    const GpuProgramParameters* parameters =
        vulkan ? &s_SpriteScene.record->m_Parameters : s_SpriteScene.record->m_CreatedParameters;
    const ShaderParameterSheet sheet;
    // The device's caches (default streams, the declaration of the sprites' layout) live as long
    // as the device: a sprite made, drawn and destroyed first fills them before the count. It is
    // drawn, not only described, because a threaded device makes the real declaration on its
    // worker when a draw first uses it. GL draws it in the scene's frame before the clear; Vulkan
    // makes its declaration when described.
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        Sprite* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        if (texture == nullptr || sprite == nullptr || !texture->CreatePixelStorage(64, 64, kTexFormatRGBA32, 0, 1, 1, 0))
        {
            context.Log("sprite-buffers: no texture or sprite\n");
            return false;
        }
        sprite->Reset();
        sprite->ApplyLoadedState(4);
        sprite->Initialize(*texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
        sprite->UpdateRenderData(true);
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        const bool described = GetSpriteDrawBuffers(device, sprite->GetRenderData().GetGeometry(),
            sprite->GetRenderData().GetBuffers(), kSpriteSceneChannels, false, buffers, range);
        if (described && !vulkan)
        {
            BeginSceneBackBufferFrame(context, device);
            SetSceneClipSpaceDrawing(device);
            BindScenePass(device, s_SpriteScene.program, parameters, sheet);
            device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1,
                buffers.m_Declaration, kSpriteSceneChannels);
        }
        DestroyObjectInstance(sprite);
        DestroyObjectInstance(texture);
        // A threaded device drops its geometry reference when it has replayed the upload.
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    s_SpriteScene.spriteBytes = GetMemoryLabelLiveBytes(kMemSprites);
    s_SpriteScene.vertexBytes = GetMemoryLabelLiveBytes(kMemVertexData);
    const Vector2f pivots[kSpriteSceneSprites] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < kSpriteSceneSprites; ++i)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        s_SpriteScene.textures[i] = texture;
        if (texture == nullptr || !texture->CreatePixelStorage(64, 64, kTexFormatRGBA32, 0, 1, 1, 0))
        {
            context.Log("sprite-buffers: no texture\n");
            return false;
        }
        Sprite* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        s_SpriteScene.sprites[i] = sprite;
        sprite->Reset();
        sprite->ApplyLoadedState(4);
        sprite->Initialize(*texture, Rectf(0, 0, 64, 64), pivots[i], 0, 0, 100.0f, -1.0f, Vector4f());
        if (!sprite->UpdateRenderData(true))
        {
            context.Log("sprite-buffers: sprite %d has no render data\n", i);
            return false;
        }
        CopySpriteQuad(*sprite, s_SpriteScene.quads[i]);
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kSpriteSceneClear[0], kSpriteSceneClear[1], kSpriteSceneClear[2], kSpriteSceneClear[3]), 1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kSpriteSceneCompareAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    BindScenePass(device, s_SpriteScene.program, parameters, sheet);
    for (int i = 0; i < kSpriteSceneSprites; ++i)
    {
        const SpriteRenderData& data = s_SpriteScene.sprites[i]->GetRenderData();
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        if (!GetSpriteDrawBuffers(device, data.GetGeometry(), data.GetBuffers(), kSpriteSceneChannels, false, buffers, range) ||
            buffers.m_Declaration == nullptr)
        {
            context.Log("sprite-buffers: sprite %d has nothing to draw\n", i);
            return false;
        }
        context.Log("sprite-buffers: sprite %d: %d streams, %d indices\n", i, buffers.m_StreamCount, range.m_IndexCount);
        device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
            kSpriteSceneChannels);
    }
    if (!vulkan)
        context.Log("sprite-buffers: labels %s\n", SpriteSceneLabels(context, s_SpriteScene.sprites[0]->GetRenderData().GetBuffers()).c_str());
    // The sprites go while their draws may still be queued: their buffers are deleted through the
    // device after the draws that read them.
    for (int i = 0; i < kSpriteSceneSprites; ++i)
    {
        DestroyObjectInstance(s_SpriteScene.sprites[i]);
        s_SpriteScene.sprites[i] = nullptr;
        DestroyObjectInstance(s_SpriteScene.textures[i]);
        s_SpriteScene.textures[i] = nullptr;
    }
    FreeDetachedMeshBuffers();
    const bool ended = EndSceneFrame(context, device, vulkan, "sprite-buffers", s_SpriteScene.frame);
    // Once the frame is done with the deleted buffers.
    context.Log("sprite-buffers: Sprites %lld VertexData %lld after the scene\n",
        static_cast<long long>(GetMemoryLabelLiveBytes(kMemSprites) - s_SpriteScene.spriteBytes),
        static_cast<long long>(GetMemoryLabelLiveBytes(kMemVertexData) - s_SpriteScene.vertexBytes));
    return ended;
}

bool ReadSpriteBuffersResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SpriteScene.frame, context.width, context.height);
    return true;
}

bool DrawSpriteBuffersReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kSceneMeshDefaultsProgram, context.level, program))
    {
        context.Log("sprite-buffers: the reference program did not build\n");
        return false;
    }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kSpriteSceneClear);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(program.program);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    const GLint uv = gl.glGetAttribLocation(program.program, "in_TEXCOORD0");
    // The device's default streams: white, and the packed normal (0, 0, 1).
    gl.glVertexAttrib4f(GLuint(gl.glGetAttribLocation(program.program, "in_COLOR0")), 1.0f, 1.0f, 1.0f, 1.0f);
    gl.glVertexAttrib4f(GLuint(gl.glGetAttribLocation(program.program, "in_NORMAL0")), 0.0f, 0.0f, 1.0f, 0.0f);
    GLuint buffers[3] = {};
    gl.glGenBuffers(3, buffers);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kSpriteSceneIndices), kSpriteSceneIndices, GL_STATIC_DRAW);
    for (const SpriteSceneQuad& quad : s_SpriteScene.quads)
    {
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad.positions), quad.positions, GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(GLuint(position));
        gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad.uvs), quad.uvs, GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(GLuint(uv));
        gl.glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisableVertexAttribArray(GLuint(position));
    gl.glDisableVertexAttribArray(GLuint(uv));
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(3, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

bool DrawSpriteBuffersVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kSpriteSceneClear, kSpriteBuffersReference_vert, kMeshColor_frag, 6 * kSpriteSceneSprites,
        "sprite-buffers", image);
}

void FinishSpriteBuffers(GfxSceneContext& context)
{
    for (int i = 0; i < kSpriteSceneSprites; ++i)
    {
        if (s_SpriteScene.sprites[i] != nullptr)
            DestroyObjectInstance(s_SpriteScene.sprites[i]);
        if (s_SpriteScene.textures[i] != nullptr)
            DestroyObjectInstance(s_SpriteScene.textures[i]);
    }
    FreeDetachedMeshBuffers();
    if (s_SpriteScene.program != nullptr)
        ReleaseSceneObjects(*context.device, nullptr, nullptr, s_SpriteScene.program, s_SpriteScene.record);
    else
        delete s_SpriteScene.record;
    s_SpriteScene = SpriteBuffersScene();
}
} // namespace

extern const GfxScene kSceneSpriteBuffers;
const GfxScene kSceneSpriteBuffers = {"sprite-buffers",
    "four sprites drawn from their own device buffers through the sprite draw description, meeting at the centre",
    &RunSpriteBuffers, &ReadSpriteBuffersResult, &DrawSpriteBuffersReference, &FinishSpriteBuffers,
    &DrawSpriteBuffersVulkanReference};
