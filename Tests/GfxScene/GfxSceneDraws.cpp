/*
 * Supplies what the scenes share for drawing through a device and for drawing the same content
 * again with direct GL calls. On the device side it binds programs with their values, opens and
 * captures frames, makes render textures and counts GL calls. On the reference side it cuts a
 * shader variant's text into stages, links them, and builds matching geometry, textures and
 * targets. Vertex layout, attribute locations and texture unit are fixed numbers repeated across
 * the reference helpers, so a change to one has to be made in its partners too.
 */
#include "Tests/GfxScene/GfxSceneDraws.h"

#include <cstring>
#include <optional>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

// Builds a binder for this one call, so the device cast and the value buffer are made anew each
// time. A caller with many binds can keep one ScenePassBinder and reuse both.
void BindScenePass(GfxDevice& device, GpuProgram* program, const GpuProgramParameters* parameters, const ShaderParameterSheet& sheet)
{
    ScenePassBinder(device).Bind(program, parameters, sheet);
}

// The cast decides the path Bind takes: m_Direct stays null when the device is not a
// ThreadCapableGfxDevice.
ScenePassBinder::ScenePassBinder(GfxDevice& device)
    : m_Device(device), m_Direct(dynamic_cast<ThreadCapableGfxDevice*>(&device)), m_Values(kMemTempAlloc)
{
}

// Without the direct interface the device gets the sheet itself and works from that. With it, the
// values are first written into m_Values from the parameters, the sheet and the device's built-in
// values, and the finished stream is passed along with the program.
void ScenePassBinder::Bind(GpuProgram* program, const GpuProgramParameters* parameters, const ShaderParameterSheet& sheet)
{
    ShaderStagePrograms stages;
    // Program, parameters, values and sizes all use index 1, and they have to agree for the values
    // to reach this program.
    stages.programs[1] = program;
    stages.parameters[1] = parameters;
    if (m_Direct == nullptr)
    {
        m_Device.SetShadersMainThread(stages, &sheet, nullptr);
        return;
    }
    // The buffer is kept between binds, so the previous pass's values have to go before new ones
    // are written.
    m_Values.clear();
    if (parameters != nullptr)
        WriteValues(*parameters, &sheet, nullptr, m_Values, 0, nullptr, nullptr, &m_Device.GetBuiltinParamValues());
    PreparedShaderValues prepared;
    // The address is taken only after WriteValues is done, since growing the buffer could move it.
    // The next Bind overwrites the same storage. An empty stream is passed as null with size 0.
    prepared.values[1] = m_Values.empty() ? nullptr : m_Values.data();
    prepared.sizes[1] = uint32_t(m_Values.size());
    m_Direct->SetShadersThreadable(stages, prepared);
}

// Holds one counter for each GL entry point of interest, all built on the same API table. The
// named members feed the uniform and bind sums, while `all` covers the whole entry list for the
// total.
struct SceneGLCallCounters::Counters
{
    explicit Counters(GLApiWrapper& api)
        : u1f(api), u1i(api), u1iv(api), u1uiv(api), u2f(api), u2i(api), u2ui(api), u3f(api), u3i(api), u3ui(api), u4f(api),
          u4i(api), u4ui(api), m3(api), m4(api), buffer(api), base(api), texture(api), vertexArray(api), program(api),
          framebuffer(api), sampler(api), renderbuffer(api), all(api)
    {
    }
    GLCallCounter<&GLApiWrapper::glUniform1fv> u1f;
    GLCallCounter<&GLApiWrapper::glUniform1i> u1i;
    GLCallCounter<&GLApiWrapper::glUniform1iv> u1iv;
    GLCallCounter<&GLApiWrapper::glUniform1uiv> u1uiv;
    GLCallCounter<&GLApiWrapper::glUniform2fv> u2f;
    GLCallCounter<&GLApiWrapper::glUniform2iv> u2i;
    GLCallCounter<&GLApiWrapper::glUniform2uiv> u2ui;
    GLCallCounter<&GLApiWrapper::glUniform3fv> u3f;
    GLCallCounter<&GLApiWrapper::glUniform3iv> u3i;
    GLCallCounter<&GLApiWrapper::glUniform3uiv> u3ui;
    GLCallCounter<&GLApiWrapper::glUniform4fv> u4f;
    GLCallCounter<&GLApiWrapper::glUniform4iv> u4i;
    GLCallCounter<&GLApiWrapper::glUniform4uiv> u4ui;
    GLCallCounter<&GLApiWrapper::glUniformMatrix3fv> m3;
    GLCallCounter<&GLApiWrapper::glUniformMatrix4fv> m4;
    GLCallCounter<&GLApiWrapper::glBindBuffer> buffer;
    GLCallCounter<&GLApiWrapper::glBindBufferBase> base;
    GLCallCounter<&GLApiWrapper::glBindTexture> texture;
    GLCallCounter<&GLApiWrapper::glBindVertexArray> vertexArray;
    GLCallCounter<&GLApiWrapper::glUseProgram> program;
    GLCallCounter<&GLApiWrapper::glBindFramebuffer> framebuffer;
    GLCallCounter<&GLApiWrapper::glBindSampler> sampler;
    GLCallCounter<&GLApiWrapper::glBindRenderbuffer> renderbuffer;
    // Every entry of the table (those above share their counts with these).
    struct AllEntries
    {
        // The entry list is expanded three times in this struct: to declare the counters, to
        // construct them here and to add them up. An entry added to the list is therefore counted
        // without a change here. Alternative entries are treated like ordinary ones.
        explicit AllEntries(GLApiWrapper& api)
        {
#define QUELT_GL_ENTRY(name, returnType, parameters) m_##name.emplace(api);
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) QUELT_GL_ENTRY(name, returnType, parameters)
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ALTERNATIVE
#undef QUELT_GL_ENTRY
        }
        int64_t Sum() const
        {
            int64_t sum = 0;
#define QUELT_GL_ENTRY(name, returnType, parameters) sum += m_##name->Count();
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) QUELT_GL_ENTRY(name, returnType, parameters)
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ALTERNATIVE
#undef QUELT_GL_ENTRY
            return sum;
        }
// A counter needs the API at construction, which a macro-made member list cannot easily pass
// along. The optional lets each one start empty and be filled in the constructor body.
#define QUELT_GL_ENTRY(name, returnType, parameters) std::optional<GLCallCounter<&GLApiWrapper::name>> m_##name;
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) QUELT_GL_ENTRY(name, returnType, parameters)
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ALTERNATIVE
#undef QUELT_GL_ENTRY
    } all;
};

// Without a GLES device no counters are made, and Counts then returns its default result. Callers
// can use the object the same way on every device.
SceneGLCallCounters::SceneGLCallCounters(GfxDeviceGLES* device)
{
    if (device != nullptr)
        m_Counters = std::make_unique<Counters>(device->GetApi());
}

// Defined here because destroying the counters needs the complete Counters type, which only this
// source file has.
SceneGLCallCounters::~SceneGLCallCounters() = default;

SceneGLCallCounts SceneGLCallCounters::Counts() const
{
    SceneGLCallCounts counts;
    if (m_Counters == nullptr)
        return counts;
    const Counters& c = *m_Counters;
    counts.uniforms = c.u1f.Count() + c.u1i.Count() + c.u1iv.Count() + c.u1uiv.Count() + c.u2f.Count() + c.u2i.Count() +
                      c.u2ui.Count() + c.u3f.Count() + c.u3i.Count() + c.u3ui.Count() + c.u4f.Count() + c.u4i.Count() +
                      c.u4ui.Count() + c.m3.Count() + c.m4.Count();
    counts.binds = c.buffer.Count() + c.base.Count() + c.texture.Count() + c.vertexArray.Count() + c.program.Count() +
                   c.framebuffer.Count() + c.sampler.Count() + c.renderbuffer.Count();
    // The total already includes the uniform and bind calls summed above, so the three numbers
    // must not be added together.
    counts.total = c.all.Sum();
    return counts;
}

// Creates the program as the first type the device's capabilities list, or as type 0 when the list
// is empty. The record is allocated before the program is created, so the caller has it to release
// whatever the creation returns; ReleaseSceneObjects deletes it.
GpuProgram* MakeSceneProgram(GfxDevice& device, const char* shaderName, const std::string& text, GpuProgramCreationRecord*& record)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    record = new GpuProgramCreationRecord();
    record->m_ShaderName = shaderName;
    return device.CreateGpuProgram(caps.supportedGpuProgramTypeCount > 0 ? caps.supportedGpuProgramTypes[0] : 0, text.c_str(),
        text.size(), *record);
}

// Opens a frame on the window's own colour and depth surfaces with a viewport of the context's
// size. Nothing is cleared here. The frame has to be closed by EndSceneFrame or CaptureSceneFrame.
void BeginSceneBackBufferFrame(GfxSceneContext& context, GfxDevice& device)
{
    device.BeginFrame();
    RenderTargetSetup window;
    window.color[0] = device.GetBackBufferColorSurface();
    window.depth = device.GetBackBufferDepthSurface();
    window.colorCount = 1;
    device.SetRenderTargets(window);
    device.SetViewport(RectInt(0, 0, context.width, context.height));
}

// Sets view, projection and world to identity, so these matrices leave vertex positions unchanged
// and a scene can give its vertices directly in clip space.
void SetSceneClipSpaceDrawing(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);
    // Comes after both setters so that the combined matrix is made from the new view and
    // projection together.
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(identity);
    GfxRasterState raster;
    raster.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(raster));
}

// Captures before EndFrame, while the frame is still open. The buffer is first sized to 4 bytes a
// pixel and zeroed. The frame is ended and the device finished even when the capture fails, so the
// next scene does not start inside an open frame.
bool CaptureSceneFrame(GfxDevice& device, int32_t width, int32_t height, std::vector<uint8_t>& frame)
{
    frame.assign(size_t(width) * size_t(height) * 4, 0);
    const bool captured = device.CaptureScreenshot(0, 0, width, height, frame.data());
    device.EndFrame();
    device.FinishRendering();
    return captured;
}

// On Vulkan the frame is only ended: `frame` is left as it was and the result is true, so a caller
// has to get its pixels another way. Elsewhere the capture closes the frame and a failure is
// logged under the scene's name.
bool EndSceneFrame(GfxSceneContext& context, GfxDevice& device, bool vulkan, const char* scene, std::vector<uint8_t>& frame)
{
    if (vulkan)
    {
        device.EndFrame();
        return true;
    }
    if (!CaptureSceneFrame(device, context.width, context.height, frame))
    {
        context.Log("%s: CaptureScreenshot failed\n", scene);
        return false;
    }
    return true;
}

// Takes ownership of everything passed in. Either buffer may be null, for a scene that draws
// without it. The program is destroyed while its creation record still exists, and the record goes
// last.
void ReleaseSceneObjects(GfxDevice& device, GfxBuffer* vertices, GfxBuffer* indices, GpuProgram* program,
    GpuProgramCreationRecord* record)
{
    if (vertices != nullptr)
        device.DeleteBuffer(vertices);
    if (indices != nullptr)
        device.DeleteBuffer(indices);
    device.DestroyGpuProgram(program);
    delete record;
}

// Works on a copy of the descriptor with the projection flip flag added, so the caller's stays
// unchanged. The texture is only described here, and Create is left to the caller. `made` collects
// the object for later release and gets no entry when the object could not be made.
RenderTexture* MakeSceneRenderTextureObject(const RenderTextureDescriptor& desc, std::vector<RenderTexture*>& made)
{
    auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    RenderTextureDescriptor flipped = desc;
    flipped.flags |= kRTFlagFlipProjectionInTexture;
    texture->SetRenderTextureDesc(flipped);
    texture->ApplyLoadedState(0);
    made.push_back(texture);
    return texture;
}

// Null can also mean that Create failed. The object is then still in `made`, so cleanup has to go
// through that list and not through the returned pointer.
RenderTexture* MakeSceneColorTarget(int32_t width, int32_t height, int32_t depthFormat, std::vector<RenderTexture*>& made)
{
    RenderTextureDescriptor desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = kRTFormatColor8888;
    desc.depthFormat = depthFormat;
    desc.flags = 0;
    RenderTexture* texture = MakeSceneRenderTextureObject(desc, made);
    return texture != nullptr && texture->Create() ? texture : nullptr;
}

// Turns bottom-up rows into a top-first image. For 2x3 pixels a row is 8 bytes, so source row 0
// goes to offset 16 and source row 2 to offset 0. Input that is too short is not read at all: the
// image keeps its full size and stays zero.
ComparedImage ImageFromBottomUpRows(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    ComparedImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    const size_t rowBytes = size_t(width) * 4;
    for (int32_t y = 0; y < height && rgba.size() >= image.rgba.size(); ++y)
        std::memcpy(image.rgba.data() + size_t(height - 1 - y) * rowBytes, rgba.data() + size_t(y) * rowBytes, rowBytes);
    return image;
}

namespace
{
// The inner text of the block opened by "#ifdef <stage>\n" up to its "#endif" (the fixtures do
// not nest blocks).
std::string CutReferenceSection(const std::string& text, const char* stage)
{
    // The newline is part of the marker, so a longer name that merely begins with the stage's name
    // does not match.
    const std::string open = std::string("#ifdef ") + stage + "\n";
    const size_t start = text.find(open);
    if (start == std::string::npos)
        return std::string();
    const size_t body = start + open.size();
    // Takes the first "#endif" after the opening. If there is none, the section runs to the end of
    // the text.
    const size_t end = text.find("#endif", body);
    return text.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

} // namespace

// Builds a GL program from the two stage sections of one variant's text. A missing section gives
// an empty string. False means that a stage did not compile or that the link failed; after a
// failed link program.program still holds the name.
bool MakeReferenceProgram(GLApiWrapper& gl, const std::string& variantText, int32_t level, ReferenceProgram& program)
{
    std::string vertex = CutReferenceSection(variantText, "VERTEX");
    std::string fragment = CutReferenceSection(variantText, "FRAGMENT");
    // The version directive has to be at the very start, both for the compiler and for the check
    // at position 0 below.
    while (!vertex.empty() && vertex[0] == '\n')
        vertex.erase(0, 1);
    while (!fragment.empty() && fragment[0] == '\n')
        fragment.erase(0, 1);
    // ES fragment stages have no default float precision: it follows the version line.
    if (IsGLESContextLevel(level))
    {
        // Finds the start of the line after the directive. For "#version 300 es" the newline is at
        // index 15, so the precision line goes in at 16. Text without a directive gets it at 0.
        const size_t afterVersion = fragment.rfind("#version", 0) == 0 ? fragment.find('\n') + 1 : 0;
        fragment.insert(afterVersion, "precision highp float;\n");
    }
    const GLuint vs = CompileDirectGLShader(gl, GL_VERTEX_SHADER, vertex);
    const GLuint fs = CompileDirectGLShader(gl, GL_FRAGMENT_SHADER, fragment);
    if (vs == 0 || fs == 0)
        return false;
    program.program = gl.glCreateProgram();
    gl.glAttachShader(program.program, vs);
    gl.glAttachShader(program.program, fs);
    // Locations take effect only at the next link, so they are bound before it. The numbers 0, 1
    // and 2 are the ones MakeReferenceGeometry sets its pointers for.
    gl.glBindAttribLocation(program.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(program.program, 1, "in_NORMAL0");
    gl.glBindAttribLocation(program.program, 2, "in_TEXCOORD0");
    gl.glLinkProgram(program.program);
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program.program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// The matrix uniform is an array of four vec4, so it is uploaded with glUniform4fv and a count of
// 4; GL rejects a matrix upload to such a uniform. The program has to be in use, since glUniform
// calls act on the current one. A name the program lacks gives location -1, which GL ignores.
void SetReferenceIdentityMatrix(GLApiWrapper& gl, uint32_t program, const char* uniformName)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.glUniform4fv(gl.glGetUniformLocation(program, uniformName), 4, identity);
}

// Gives the lit shader neutral inputs: identity matrices, an unscaled texture, white tint, light
// along +z and intensity 1. The program must already be in use. ES 2.0 has no uniform blocks, so
// there the material values are set one by one instead of through a buffer.
void SetReferenceLitUniforms(GLApiWrapper& gl, uint32_t program, bool es2)
{
    SetReferenceIdentityMatrix(gl, program, "hlslcc_mtx4x4quelt_ObjectToWorld");
    SetReferenceIdentityMatrix(gl, program, "hlslcc_mtx4x4quelt_MatrixVP");
    const float st[4] = {1, 1, 0, 0};
    gl.glUniform4fv(gl.glGetUniformLocation(program, "_MainTex_ST"), 1, st);
    // Unit 0 is where BindReferenceTexture puts the texture.
    gl.glUniform1i(gl.glGetUniformLocation(program, "_MainTex"), 0);
    gl.glUniform1i(gl.glGetUniformLocation(program, "_Mode"), 1);
    const float tint[4] = {1, 1, 1, 1};
    const float light[3] = {0, 0, 1};
    if (es2)
    {
        gl.glUniform4fv(gl.glGetUniformLocation(program, "_Tint"), 1, tint);
        gl.glUniform3fv(gl.glGetUniformLocation(program, "_LightDir"), 1, light);
        const float intensity = 1.0f;
        gl.glUniform1fv(gl.glGetUniformLocation(program, "_Intensity"), 1, &intensity);
        return;
    }
    // std140: vec4 _Tint at 0, vec3 _LightDir at 16, float _Intensity at 28.
    const float block[8] = {1, 1, 1, 1, 0, 0, 1, 1};
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, sizeof(block), block, GL_STATIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffer);
    // Binding point 0 joins the two sides: the buffer is attached to it above, and the program's
    // block is told to read from it.
    gl.glUniformBlockBinding(program, gl.glGetUniformBlockIndex(program, "PerMaterial"), 0);
}

// Null texels allocate storage with undefined contents, as MakeReferenceTarget asks for. The new
// texture stays bound on the active unit.
uint32_t MakeReferenceTextureWithTexels(GLApiWrapper& gl, int32_t width, int32_t height, const void* texels, bool es2)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Clamping together with a filter that uses no mips is what ES 2.0 requires before it samples
    // a texture whose size is not a power of two.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, es2 ? GL_RGBA : GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return texture;
}

void BindReferenceTexture(GLApiWrapper& gl, uint32_t texture)
{
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
}

// Uploads vertices and indices and describes the vertex layout, leaving everything bound and ready
// to draw. On ES 2.0, or where the entry point is absent, vertexArray stays 0 and the attributes
// go into the context's own state.
ReferenceGeometry MakeReferenceGeometry(GLApiWrapper& gl, const void* vertices, size_t vertexBytes, const void* indices,
    size_t indexBytes, const ReferenceProgram&, bool es2)
{
    ReferenceGeometry geometry;
    if (!es2 && gl.glGenVertexArrays != nullptr)
    {
        // Bound before the buffers because a vertex array records the element buffer and the
        // attribute pointers set while it is bound.
        gl.glGenVertexArrays(1, &geometry.vertexArray);
        gl.glBindVertexArray(geometry.vertexArray);
    }
    gl.glGenBuffers(1, &geometry.vertices);
    gl.glBindBuffer(GL_ARRAY_BUFFER, geometry.vertices);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
    gl.glGenBuffers(1, &geometry.indices);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geometry.indices);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexBytes), indices, GL_STATIC_DRAW);
    // A vertex is three position floats, three normal floats and two texture coordinates: 12 + 12
    // + 8 = 32 bytes. The normals therefore start at 12 and the coordinates at 24, as offsets into
    // the bound array buffer.
    const GLsizei stride = 32;
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(uintptr_t(12)));
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(uintptr_t(24)));
    for (GLuint i = 0; i < 3; ++i)
        gl.glEnableVertexAttribArray(i);
    return geometry;
}

// Expects the geometry's vertex array to be bound still, as the disable calls act on the current
// one. Without a vertex array they keep the context from reading deleted buffers in later draws.
// The reset at the end makes a second release harmless, since GL ignores deletion of the name 0.
void ReleaseReferenceGeometry(GLApiWrapper& gl, ReferenceGeometry& geometry)
{
    for (GLuint i = 0; i < 3; ++i)
        gl.glDisableVertexAttribArray(i);
    GLuint buffers[2] = {geometry.vertices, geometry.indices};
    gl.glDeleteBuffers(2, buffers);
    if (geometry.vertexArray != 0)
    {
        gl.glBindVertexArray(0);
        gl.glDeleteVertexArrays(1, &geometry.vertexArray);
    }
    geometry = ReferenceGeometry();
}

// Makes a framebuffer with a colour image and optional depth, and leaves it bound. One sample
// gives a texture that can be sampled later. More samples give a renderbuffer, which has to be
// resolved with a blit before glReadPixels can read it. Completeness is not checked here.
ReferenceTarget MakeReferenceTarget(GLApiWrapper& gl, int32_t width, int32_t height, int32_t samples, bool depth, bool es2)
{
    ReferenceTarget target;
    gl.glGenFramebuffers(1, &target.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    if (samples > 1)
    {
        gl.glGenRenderbuffers(1, &target.color);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, target.color);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
    }
    else
    {
        target.color = MakeReferenceTextureWithTexels(gl, width, height, nullptr, es2);
        target.colorIsTexture = true;
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
    }
    if (depth)
    {
        gl.glGenRenderbuffers(1, &target.depth);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        // ES 2.0 guarantees the 16-bit depth format but not the packed one. Only the depth
        // attachment is set below, so the packed format's stencil bits take no part.
        const GLenum format = es2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
        // Depth has to have the same sample count as the colour, or the framebuffer is incomplete.
        if (samples > 1)
            gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        else
            gl.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    }
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return target;
}

void ReleaseReferenceTarget(GLApiWrapper& gl, ReferenceTarget& target)
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &target.framebuffer);
    // Textures and renderbuffers have separate name spaces, so the flag must pick the matching
    // call; the wrong one could delete an unrelated object with the same number.
    if (target.colorIsTexture)
        gl.glDeleteTextures(1, &target.color);
    else if (target.color != 0)
        gl.glDeleteRenderbuffers(1, &target.color);
    if (target.depth != 0)
        gl.glDeleteRenderbuffers(1, &target.depth);
    target = ReferenceTarget();
}

// Clears the bound framebuffer's colour and depth. The scissor test and the write masks limit
// glClear, so they are opened first. The viewport does not affect the clear, but stays set for the
// draws that follow.
void ClearReferenceTarget(GLApiWrapper& gl, const GfxSceneContext& context, const float color[4])
{
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glClearColor(color[0], color[1], color[2], color[3]);
    // ES has only the float form of the depth clear value.
    if (IsGLESContextLevel(context.level))
        gl.glClearDepthf(1.0f);
    else
        gl.glClearDepth(1.0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Prepares the window's framebuffer for a reference draw and returns a new vertex array, left
// bound, for the caller to delete. Depth clears to 1 and the test is less-or-equal, so a fragment
// exactly at the far plane still passes.
uint32_t BeginDepthTestedReference(GLApiWrapper& gl, const GfxSceneContext& context, const float color[4])
{
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glClearDepth(1.0);
    ClearReferenceTarget(gl, context, color);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    return vertexArray;
}

// Moves the world 4 units along -z: a point at the origin ends up at view z -4.
Matrix4x4f SceneFixedCameraView()
{
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(2, 3) = -4.0f;
    return view;
}

// An orthographic scale with no perspective, since w stays 1. View x and y from -4 to 4 map to -1
// to 1, and view z from 0 to -8 maps to 0 to 1. With SceneFixedCameraView the world origin is at
// view z -4 and so gets depth 0.5.
Matrix4x4f SceneFixedCameraProjection()
{
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.Get(0, 0) = 0.25f;
    projection.Get(1, 1) = 0.25f;
    projection.Get(2, 2) = -0.125f;
    return projection;
}

// Looks only at the node's first material and at pass 0 of its shader's active subshader. The
// material count is tested before the first material is read, and `first` is left untouched when
// the result is false.
bool FindSceneNodeFirstPass(const RenderNode& node, SceneNodeFirstPass& first)
{
    if (node.m_MaterialCount < 1 || node.m_Materials[0].m_SharedState == nullptr || node.m_DrawCallback == nullptr)
        return false;
    first.state = node.m_Materials[0].m_SharedState;
    first.shader = first.state->GetShader();
    first.pass = first.shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    return true;
}
