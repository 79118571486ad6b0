/*
 * Draws a texture into the current render target with a small shader program, optionally forcing
 * alpha to 1 and converting linear colour to sRGB. Both Init calls lead to Build, which formats
 * the shader texts for the context level, links them and creates the buffers and render states;
 * BlitRegion and DrawFull then work out a texture rectangle and hand it to Draw. A program name of
 * 0 means not built: Build runs only in that state, and Draw does nothing in it. Release returns
 * the object to that state, and a change of colour mode goes through it.
 */
#include "Runtime/GfxDevice/opengles/Textures/TextureBlitterGLES.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// The placeholders take the version line and the defines, in that order, because #version must
// come before other GLSL code. Position travels in vertex.xy and texture coordinates in vertex.zw,
// which are scaled first and offset afterwards.
const char kBlitVertexTemplate[] =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\n"
    "void main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// Four placeholders: version, defines, an optional conversion function and the output expression.
// The output is declared only where the defines name one, since ES 2.0 writes to the built-in
// gl_FragColor.
const char kBlitFragmentTemplate[] =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
    "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
const char kBlitDefinesES20[] =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
    "#define SAMPLE_TEXTURE_2D texture2D\n";
const char kBlitDefines[] =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n"
    "#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
// step picks the branch per channel: 0 below 0.00313 keeps the linear part, 1 from there on takes
// the power curve. So 0.001 becomes 0.01292 and 0.5 becomes about 0.735.
const char kBlitLinearToSRGB[] =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";
// [conversion][alpha mode]
const char* const kBlitColorExpressions[2][2] = {
    {"vec4(c.rgb, 1.0)", "c"},
    {"vec4(LinearToSRGB(c.rgb), 1.0)", "vec4(LinearToSRGB(c.rgb), c.a)"},
};

// Clip-space x, y and texture u, v of one triangle covering the clip square; over the square u
// and v run from 0 to 1.
const float kBlitVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kBlitIndices[3] = {0, 1, 2};
// This and the vertex format are the wrapper's own numbers, not GL enums; GL_TRIANGLES, for one,
// is 4.
constexpr int32_t kBlitTopologyTriangles = 0;
constexpr int32_t kBlitVertexFormatFloat = 0;

// The device whose state caches serve the blit states: the executing GL device. Behind a
// threaded client the calling thread's device may be the client, whose state objects the GL
// device cannot apply.
GfxDevice* GetBlitterDeviceGLES()
{
    GfxDevice* device = GetExecutingGfxDevice();
    // The fallback may be null as well, so callers test the result.
    return device != nullptr ? device : GetGfxDevice();
}
} // namespace

TextureBlitterSourcesGLES FormatTextureBlitterSourcesGLES(int32_t contextLevel, int32_t alphaMode, int32_t convertToSRGB)
{
    const char* version = "#version 150";
    const char* defines = kBlitDefines;
    // ES 2.0 is singled out before the general GLES test, as it needs the attribute and varying
    // keywords and gets no version line.
    if (contextLevel == kGLContextLevelES20)
    {
        version = "";
        defines = kBlitDefinesES20;
    }
    else if (IsGLESContextLevel(contextLevel))
    {
        version = "#version 300 es";
    }
    // Any value other than 1 counts as 0, which keeps both indices inside the 2x2 expression
    // table: alpha mode 2 gives opaque output.
    const int32_t conversion = convertToSRGB == 1 ? 1 : 0;
    const int32_t alpha = alphaMode == 1 ? 1 : 0;
    TextureBlitterSourcesGLES sources;
    sources.vertex = FormatString(kBlitVertexTemplate, version, defines);
    sources.fragment = FormatString(kBlitFragmentTemplate, version, defines, conversion != 0 ? kBlitLinearToSRGB : "",
        kBlitColorExpressions[conversion][alpha]);
    return sources;
}

bool TextureBlitterGLES::Init(int32_t colorMode)
{
    return Build(0, colorMode == 1 ? 1 : 0);
}

bool TextureBlitterGLES::InitWithAlpha(int32_t alphaMode, int32_t convertToSRGB)
{
    return Build(alphaMode, convertToSRGB);
}

bool TextureBlitterGLES::Build(int32_t alphaMode, int32_t convertToSRGB)
{
    // An existing program is kept whatever the arguments say. After InitWithAlpha(1, 0), a call of
    // Init(1) still draws without conversion until Release has run. After a failed build the name
    // is 0, so the next call tries again.
    if (m_Program != 0)
        return true;
    GLApiWrapper& gl = *gGL;
    const TextureBlitterSourcesGLES sources =
        FormatTextureBlitterSourcesGLES(GetGpuCapabilities().gles.contextLevel, alphaMode, convertToSRGB);
    uint32_t vertex = gl.CreateShader(kGLVertexShader, sources.vertex.c_str());
    uint32_t fragment = gl.CreateShader(kGLFragmentShader, sources.fragment.c_str());
    uint32_t program = gl.CreateProgram(vertex, 0, 0, 0, fragment);
    if (program != 0)
    {
        // An attribute binding takes effect at link time, so it has to precede LinkProgram. Draw
        // feeds the vertices to location 0.
        gl.glBindAttribLocation(program, 0, "vertex");
        gl.LinkProgram(program);
        // A program that did not link is reported and deleted, so that no blit draws with it.
        if (!gl.CheckProgram(program))
            program = 0;
    }
    // The shader objects are not needed once linking is done, and they are deleted on the failure
    // path too.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    m_Program = program;
    if (m_Program != 0)
    {
        // Uniform locations exist only for a linked program, hence inside this branch.
        m_TextureLocation = gl.glGetUniformLocation(m_Program, "tex");
        m_RectangleLocation = gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
        m_VertexBuffer = gl.CreateBuffer(kGLArrayBuffer, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
        m_IndexBuffer = gl.CreateBuffer(kGLElementArrayBuffer, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
    }

    GfxDevice* device = GetBlitterDeviceGLES();
    if (device != nullptr)
    {
        GfxDepthState depth;
        // With depth writes off, the blit leaves the target's depth values as they are.
        depth.depthWrite = false;
        depth.depthFunction = 0;
        m_DepthState = device->CreateDepthState(depth);
        GfxStencilState stencil; // off, masks 255, always and keep on both faces
        m_StencilState = device->CreateStencilState(stencil);
        GfxBlendState blend; // every target writes all channels, One / Zero, Add
        m_BlendState = device->CreateBlendState(blend);
        GfxRasterState raster;
        raster.cullMode = 0;
        m_RasterState = device->CreateRasterState(raster);
    }
    // The result speaks for the program alone, not for the render states.
    return m_Program != 0;
}

void TextureBlitterGLES::Draw(GfxDevice& device, TextureID texture, const float rectangle[4])
{
    if (m_Program == 0)
        return;
    const TextureGLES* record = FindTextureGLES(texture);
    if (record == nullptr || record->glName == 0)
        return;
    GLApiWrapper& gl = *gGL;
    // Where a device state exists, program and texture are bound through it so that its record
    // matches GL; the wrapper is called directly only without one.
    DeviceStateGLES* state = GetDeviceStateGLES(gl);
    if (state != nullptr)
        state->BindProgram(m_Program, false, 0, 0);
    else
        gl.UseProgram(m_Program, false);
    gl.SetVertexAttribPointer(0, m_VertexBuffer, kBlitVertexFormatFloat, 4, 0, 0);
    gl.BindElementArrayBuffer(m_IndexBuffer);
    if (state != nullptr)
        state->BindTexture(record->glName, record->target, 0, -1);
    else
        gl.BindTextureAtUnit(0, record->glName, record->target);
    // The sampler value 0 must match the unit the texture was bound to above. Both uniform calls
    // act on the program in use, so they have to follow its binding.
    gl.glUniform1i(m_TextureLocation, 0);
    gl.glUniform4fv(m_RectangleLocation, 1, rectangle);
    device.SetBlendState(m_BlendState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    device.SetRasterState(m_RasterState);
    // Three indices from offset 0 of the bound element buffer, which is unbound again afterwards.
    gl.DrawElements(kBlitTopologyTriangles, 0, 3, 0, 1);
    gl.BindElementArrayBuffer(0);
}

void TextureBlitterGLES::DrawFull(GfxDevice& device, TextureID texture)
{
    // Offset 0 and scale 1 leave the coordinates unchanged, so the viewport shows the whole
    // texture.
    const float rectangle[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, texture, rectangle);
}

void TextureBlitterGLES::BlitRegion(GfxDevice& device, int32_t textureWidth, int32_t textureHeight, TextureID texture,
    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t destinationX, int32_t destinationY,
    int32_t destinationWidth, int32_t destinationHeight)
{
    const float inverseWidth = 1.0f / float(textureWidth);
    const float inverseHeight = 1.0f / float(textureHeight);
    // Texels become fractions of the texture size, which therefore must not be 0. A 64x32 region
    // at (16, 8) of a 256x128 texture gives (0.0625, 0.0625, 0.25, 0.25), so u runs from 0.0625 to
    // 0.3125, which is texel 80.
    const float rectangle[4] = {float(sourceX) * inverseWidth, float(sourceY) * inverseHeight,
        float(sourceWidth) * inverseWidth, float(sourceHeight) * inverseHeight};
    // Read before anything is changed, so that the caller's values can be put back.
    const bool scissor = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const RectInt savedViewport = device.GetViewport();
    device.SetViewport(RectInt {destinationX, destinationY, destinationWidth, destinationHeight});
    // A scissor left on could cut into the destination. The viewport is enough to bound the
    // oversized triangle, as GL clips it to the clip volume.
    device.DisableScissor();
    Draw(device, texture, rectangle);
    device.SetViewport(savedViewport);
    // A scissor that was off needs no restoring, as it is off already.
    if (scissor)
        device.SetScissorRect(savedScissor);
}

void TextureBlitterGLES::Release()
{
    // Without a wrapper the GL deletes are skipped, but the fields are still cleared below.
    if (gGL != nullptr)
    {
        if (m_Program != 0)
            gGL->DeleteProgram(m_Program);
        if (m_VertexBuffer != 0)
            gGL->DeleteBuffer(m_VertexBuffer);
        if (m_IndexBuffer != 0)
            gGL->DeleteBuffer(m_IndexBuffer);
    }
    // Assigning a fresh object clears the colour mode as well, so it is carried across.
    const int32_t mode = m_ColorMode;
    *this = TextureBlitterGLES {};
    m_ColorMode = mode;
}

void TextureBlitterGLES::SetColorMode(int32_t mode)
{
    // Only the low bytes are compared: a stored 0 and a new 256 count as equal and nothing is
    // released.
    if (uint8_t(m_ColorMode) == uint8_t(mode))
        return;
    Release();
    m_ColorMode = mode;
}

void TextureBlitterGLES::InitAndDraw(TextureID texture)
{
    // The result can be ignored, because Draw returns at once when there is no program. Once
    // built, this call costs only a test.
    Init(m_ColorMode);
    if (GfxDevice* device = GetBlitterDeviceGLES())
        DrawFull(*device, texture);
}

void TextureBlitterGLES::InitAndBlitRegion(int32_t textureWidth, int32_t textureHeight, TextureID texture, int32_t sourceX,
    int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t destinationX, int32_t destinationY,
    int32_t destinationWidth, int32_t destinationHeight)
{
    // The build comes before the device lookup, as in InitAndDraw; with no device nothing is
    // drawn.
    Init(m_ColorMode);
    if (GfxDevice* device = GetBlitterDeviceGLES())
    {
        BlitRegion(*device, textureWidth, textureHeight, texture, sourceX, sourceY, sourceWidth, sourceHeight, destinationX,
            destinationY, destinationWidth, destinationHeight);
    }
}
