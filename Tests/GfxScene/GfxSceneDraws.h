#pragma once
// What the drawing scenes share: binding a pass through the device in every threading mode,
// counting the GL calls of a stretch in direct threading, the fixed camera and a render node's
// first pass, and the reference side's raw GL objects and state (programs made from the fixture
// variants' texts cut by hand, textures, geometry and targets).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct GfxBuffer;
class GfxDevice;
class GfxDeviceGLES;
class GLApiWrapper;
class GpuProgram;
class GpuProgramParameters;
class MaterialSharedState;
class Matrix4x4f;
class RenderTexture;
struct RenderTextureDescriptor;
class Shader;
class ShaderParameterSheet;
class ShaderPass;
struct RenderNode;
class ThreadCapableGfxDevice;
struct GpuProgramCreationRecord;
struct GfxSceneContext;

/// The program on the vertex stage's entry with the sheet's values: prepared here and handed to a
/// direct device (GL or Vulkan), recorded with the sheet by a threaded client.
void BindScenePass(GfxDevice& device, GpuProgram* program, const GpuProgramParameters* parameters, const ShaderParameterSheet& sheet);

/// The camera of the scenes that stand in for one with a fixed orthographic view: world x and y in
/// [-4, 4] over the window, looking down -z from z = 4.
Matrix4x4f SceneFixedCameraView();
Matrix4x4f SceneFixedCameraProjection();

/// A render node's first material with the first pass of its shader's active sub-shader.
struct SceneNodeFirstPass
{
    MaterialSharedState* state = nullptr;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
};
/// False, and `first` untouched, for a node without a material or a draw callback.
bool FindSceneNodeFirstPass(const RenderNode& node, SceneNodeFirstPass& first);

/// BindScenePass for a caller that binds passes on one device many times, as a renderer's pass
/// loop does: the device's threading is looked up once and the value bytes reuse one array.
class ScenePassBinder
{
public:
    explicit ScenePassBinder(GfxDevice& device);
    void Bind(GpuProgram* program, const GpuProgramParameters* parameters, const ShaderParameterSheet& sheet);

private:
    GfxDevice& m_Device;
    /// Null for a threaded client, which records the sheet itself.
    ThreadCapableGfxDevice* m_Direct;
    dynamic_array<uint8_t> m_Values;
};

struct SceneGLCallCounts
{
    int64_t uniforms = 0;
    int64_t binds = 0;
    /// Calls of every entry of the wrapper's table.
    int64_t total = 0;
};

/// Counts every glUniform* and glBind* (and glUseProgram) call, and every call of any entry, of
/// the direct device's wrapper while it lives; counts nothing for null (a threaded device, whose
/// calls run on its own thread).
class SceneGLCallCounters
{
public:
    explicit SceneGLCallCounters(GfxDeviceGLES* device);
    ~SceneGLCallCounters();
    SceneGLCallCounts Counts() const;

private:
    struct Counters;
    std::unique_ptr<Counters> m_Counters;
};

/// The device's first program type made from the text, its record (new, the caller's to delete)
/// named after the shader; null when the device refuses the text.
GpuProgram* MakeSceneProgram(GfxDevice& device, const char* shaderName, const std::string& text, GpuProgramCreationRecord*& record);
/// Begins the device's frame on the back buffer (colour and depth) with the viewport over the
/// whole window; the scene clears it as it needs.
void BeginSceneBackBufferFrame(GfxSceneContext& context, GfxDevice& device);
/// Identity view, projection and world matrices (positions are in clip space) and no face culling.
void SetSceneClipSpaceDrawing(GfxDevice& device);
/// Reads the back buffer into the frame (rows bottom first), then ends the frame and waits for the
/// device; false when the capture failed.
bool CaptureSceneFrame(GfxDevice& device, int32_t width, int32_t height, std::vector<uint8_t>& frame);
/// Ends a scene's frame. On Vulkan only the frame ends (the harness reads the target back itself);
/// otherwise the back buffer is captured into `frame` as CaptureSceneFrame does, and a failed
/// capture logs "<scene>: CaptureScreenshot failed" and answers false.
bool EndSceneFrame(GfxSceneContext& context, GfxDevice& device, bool vulkan, const char* scene, std::vector<uint8_t>& frame);
/// Deletes what a scene made through the device: the buffers (either may be null), the program and
/// its record.
void ReleaseSceneObjects(GfxDevice& device, GfxBuffer* vertices, GfxBuffer* indices, GpuProgram* program,
    GpuProgramCreationRecord* record);

/// Rows bottom first (GL's order) to an image with its rows top first.
ComparedImage ImageFromBottomUpRows(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);

/// A render texture of `desc` with rows as GL keeps them (the projection flipped in the texture
/// besides desc's flags), loaded but not created; kept in `made` so that the scene's finish
/// destroys it. Null when the object cannot be made.
RenderTexture* MakeSceneRenderTextureObject(const RenderTextureDescriptor& desc, std::vector<RenderTexture*>& made);

/// A width x height RGBA8 render texture with that depth format, rows as GL keeps them (the
/// projection flipped in the texture), loaded and created; kept in `made` even when its creation
/// fails (null then), so that the scene's finish destroys it.
RenderTexture* MakeSceneColorTarget(int32_t width, int32_t height, int32_t depthFormat, std::vector<RenderTexture*>& made);

struct ReferenceProgram
{
    uint32_t program = 0;
};
/// Links the variant's "#ifdef VERTEX" and "#ifdef FRAGMENT" sections (their inner text; an ES
/// fragment stage gets a float precision) with in_POSITION0, in_NORMAL0 and in_TEXCOORD0
/// at locations 0, 1 and 2.
bool MakeReferenceProgram(GLApiWrapper& gl, const std::string& variantText, int32_t level, ReferenceProgram& program);
/// "Test/Lit"'s values for a plain texture copy: identity matrices, _MainTex_ST (1, 1, 0, 0), white
/// tint, mode 1, _MainTex on unit 0; the material block in a uniform buffer bound at point 0
/// except on ES 1.00, which has loose uniforms. The buffer it makes is kept by the program.
void SetReferenceLitUniforms(GLApiWrapper& gl, uint32_t program, bool es2);
/// The named mat4 uniform (as loose vec4 columns) of the bound program set to identity.
void SetReferenceIdentityMatrix(GLApiWrapper& gl, uint32_t program, const char* uniformName);
/// An RGBA8 texture with point sampling and clamping, of the texels or without data.
uint32_t MakeReferenceTextureWithTexels(GLApiWrapper& gl, int32_t width, int32_t height, const void* texels, bool es2);
void BindReferenceTexture(GLApiWrapper& gl, uint32_t texture);

struct ReferenceGeometry
{
    uint32_t vertexArray = 0;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t uniforms = 0;
};
/// Vertex and index buffers of 32-byte vertices (position, normal, uv) bound to attributes 0 to 2.
ReferenceGeometry MakeReferenceGeometry(GLApiWrapper& gl, const void* vertices, size_t vertexBytes, const void* indices,
    size_t indexBytes, const ReferenceProgram& program, bool es2);
void ReleaseReferenceGeometry(GLApiWrapper& gl, ReferenceGeometry& geometry);

struct ReferenceTarget
{
    uint32_t framebuffer = 0;
    uint32_t color = 0;
    uint32_t depth = 0;
    bool colorIsTexture = false;
};
/// A framebuffer with a colour renderbuffer of the samples (a texture with one sample) and, when
/// asked, a depth renderbuffer.
ReferenceTarget MakeReferenceTarget(GLApiWrapper& gl, int32_t width, int32_t height, int32_t samples, bool depth, bool es2);
void ReleaseReferenceTarget(GLApiWrapper& gl, ReferenceTarget& target);
/// Clears colour, depth and stencil of the bound framebuffer over the whole window size.
void ClearReferenceTarget(GLApiWrapper& gl, const GfxSceneContext& context, const float color[4]);
/// Desktop GL state for depth-tested reference draws into the window: a new vertex array bound
/// (returned; the caller deletes it), no culling, blending or scissor, depth test LEQUAL with
/// writes, and the window cleared to `color` with depth 1.
uint32_t BeginDepthTestedReference(GLApiWrapper& gl, const GfxSceneContext& context, const float color[4]);
