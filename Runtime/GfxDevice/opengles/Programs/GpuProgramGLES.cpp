// GLSL program creation: the variant's text cut into stages, the stages prepared and compiled in
// a fixed order, the attribute locations bound before linking, and what is read back from the
// linked program. Every failure prints its report and leaves the program unsupported.
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxCreationCounters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLAttributeNames.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramParameters.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLSourcePatching.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"

namespace
{
constexpr uint32_t kGLSLGeometryFeatureBit = 0x1000;
// Two bits, tested together against zero: a device that reports either of them passes the
// tessellation check.
constexpr uint32_t kGLSLTessellationFeatureBits = 0x30000;
// Starting value of the channel mask, replaced once the attribute locations are bound or the cache
// loads the program.
constexpr uint32_t kGLSLAllVertexChannels = 0xFFFFFFFFu;

const char* GLSLDisplayNameOf(const GpuProgramCreationRecord& record)
{
    return record.m_ShaderName != nullptr && record.m_ShaderName[0] != '\0' ? record.m_ShaderName : "<unknown>";
}

void PrintGLSLCreationFailed(const GpuProgramCreationRecord& record)
{
    PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", GLSLDisplayNameOf(record));
}

// The engine primitive of a geometry stage's input; -1 for inputs the device cannot draw.
int32_t GLSLGeometryInputPrimitiveOf(GLint type)
{
    switch (type)
    {
    case GL_POINTS: return 5;
    case GL_LINES: return 3;
    case GL_LINE_STRIP: return 4;
    case GL_TRIANGLES: return 0;
    case GL_TRIANGLE_STRIP: return 1;
    default: return -1;
    }
}

// Borrowed, not owned: the hooks must stay alive for as long as they are installed.
const GLSLProgramBinaryCacheHooks* g_GLSLProgramBinaryCache = nullptr;

// What creation reads back from a linked (or cache-loaded) program: the stages it has, the
// tessellation output size and the geometry input. False when the geometry input cannot be drawn.
bool FinishGLSLProgram(GLApiWrapper& gl, GpuProgramGLES& program, const GLSLProgramStageTexts& stages)
{
    // The flags follow the stage texts rather than shader names, so a program loaded from the
    // cache gets them just as a freshly linked one does.
    program.m_HasTessControl = !stages.hull.empty();
    program.m_HasTessEval = !stages.domain.empty();
    program.m_HasGeometry = !stages.geometry.empty();
    // GL answers this query with an error for a program without a control stage, hence the test.
    // The geometry query below is guarded for the same reason.
    if (program.m_HasTessControl)
    {
        GLint vertices = 0;
        gl.glGetProgramiv(program.m_GLProgram, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        program.m_TessOutputVertices = vertices;
    }
    if (program.m_HasGeometry)
    {
        GLint input = 0;
        gl.glGetProgramiv(program.m_GLProgram, GL_GEOMETRY_INPUT_TYPE, &input);
        program.m_GeometryInputPrimitive = GLSLGeometryInputPrimitiveOf(input);
        if (program.m_GeometryInputPrimitive < 0)
        {
            ReportLogEntry("GLSL shader program has a geometry shader with unsupported primitive input type", 0, __FILE__,
                __LINE__, kLogModeError | kLogModeDontExtractStacktrace);
            // The shaders stay in their members for the destructor. The primitive returns to 0 so
            // that the -1 marker does not remain in the program, and the false result makes the
            // whole creation fail.
            gl.DeleteProgram(program.m_GLProgram);
            program.m_GeometryInputPrimitive = 0;
            return false;
        }
    }
    return true;
}

// Goes through the device state when the context has one, otherwise straight to the wrapper, which
// takes neither the patch size nor the clip mask.
void MakeGLSLProgramCurrent(GLApiWrapper& gl, uint32_t glProgram, bool tessellation, int32_t patchVertices, uint32_t clipMask)
{
    if (DeviceStateGLES* state = GetDeviceStateGLES(gl))
        state->BindProgram(glProgram, tessellation, patchVertices, clipMask);
    else
        gl.UseProgram(glProgram, tessellation);
}
} // namespace

GpuProgramGLES::GpuProgramGLES() : m_ValueCache(kMemShader)
{
    SetKind(kGpuProgramKindLinked);
}

GpuProgramGLES::~GpuProgramGLES()
{
    GLApiWrapper* gl = gGL;
    if (gl == nullptr)
        return; // the context went with its device; its objects with it
    // A creation that gave up halfway leaves the names it had made in these members, and they are
    // released here.
    for (uint32_t* shader : {&m_VertexShader, &m_FragmentShader, &m_GeometryShader, &m_TessControlShader, &m_TessEvalShader})
        gl->DeleteShader(*shader);
    gl->DeleteProgram(m_GLProgram);
}

bool BindGLSLAttributeLocations(GLApiWrapper& gl, const core::string& vertex, uint32_t glProgram, uint32_t& channelMask)
{
    // One name per channel at the channel's dense location: the vertex attribute binding hands out
    // locations the same way, so a text that names one channel twice cannot shift later channels.
    const std::string_view text(vertex.c_str(), vertex.size());
    const int32_t maxAttribs = GetGpuCapabilities().gles.maxVertexAttribs;
    uint32_t mask = 0;
    int32_t location = 0;
    // Locations count the channels found, not the channel numbers: if the text names channels 0, 3
    // and 5, they get locations 0, 1 and 2 and the mask becomes 0x29. Whatever feeds the vertex
    // streams has to count the same way.
    for (uint32_t channel = 0; channel < kGLSLVertexChannelCount; ++channel)
    {
        const char* found = nullptr;
        // The table order decides between several names of one channel: the first entry present in
        // the text wins, and its other names are not bound.
        for (const GLSLAttributeName& entry : kGLSLAttributeNames)
            if (entry.channel == channel && FindGLSLIdentifier(text, entry.name) != std::string_view::npos)
            {
                found = entry.name;
                break;
            }
        if (found == nullptr)
            continue;
        // Checked before binding, so with a limit of 16 the seventeenth channel is refused.
        // Bindings already made have no effect by then, because the caller does not link after a
        // false result.
        if (location >= maxAttribs)
        {
            char message[96];
            snprintf(message, sizeof(message), "Shader uses too many vertex attributes for this platform (max is %i)", maxAttribs);
            ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
            return false;
        }
        gl.glBindAttribLocation(glProgram, GLuint(location), found);
        mask |= 1u << channel;
        ++location;
    }
    channelMask = mask;
    return true;
}

// Tries the cache first, then prepares and creates the shaders, checks them, binds the attributes
// and links. A false result can leave shaders or a GL program in the members; they stay there
// until the program is destroyed. This function does not touch the supported flag, which is the
// caller's job.
bool CompileAndLinkGLSLProgram(GLApiWrapper& gl, GpuProgramGLES& program, const GLSLProgramStageTexts& stages,
    uint32_t& channelMask)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const GLSLProgramBinaryCacheHooks* cache = g_GLSLProgramBinaryCache;
    core::string cachePath(kMemTempAlloc);
    // cachePath stays empty when the cache cannot be used for this program, and the save after
    // linking relies on that. A device with noProgramBinaryForGeometry set still caches programs
    // that have no geometry stage.
    if (cache != nullptr && caps.gles.hasProgramBinaryCache && (!caps.gles.noProgramBinaryForGeometry || stages.geometry.empty()))
    {
        // The path is made from the stage texts before any patching, so this lookup needs none of
        // the preparation below. A miss falls through to a full compile and is saved under the
        // same path.
        cachePath = cache->pathOf(stages);
        if (!cachePath.empty() && cache->load(gl, program, stages.vertex, channelMask, cachePath))
            return FinishGLSLProgram(gl, program, stages);
    }

    const GLSLPatchConditions conditions = GetGLSLPatchConditions(caps.gles);
    // Copies, because the stage texts are read-only here and these two get a version line. The
    // other three stages are compiled exactly as they were cut.
    core::string vertex(stages.vertex, kMemTempAlloc);
    core::string fragment(stages.fragment, kMemTempAlloc);
    AddGLSLVersionLine(vertex, conditions);
    AddGLSLVersionLine(fragment, conditions);

    // Refused before any shader exists, so nothing has to be released. Nothing is printed here;
    // the caller prints the note about the failed creation.
    if ((!stages.geometry.empty() && (caps.shaderCaps & kGLSLGeometryFeatureBit) == 0) ||
        ((!stages.hull.empty() || !stages.domain.empty()) && (caps.shaderCaps & kGLSLTessellationFeatureBits) == 0))
        return false;

    // Declared outside the block because the attribute binding later searches this same text, the
    // one the vertex shader was compiled from.
    core::string preparedVertex(kMemTempAlloc);
    // Separates a vertex stage left out on purpose, because the device lacks vertex textures, from
    // one whose shader could not be created. The second case alone counts as a failure below.
    bool vertexCompiled = false;
    if (!vertex.empty())
    {
        if (CheckGLSLVertexTextures(vertex, conditions))
        {
            vertexCompiled = true;
            PrepareGLSLVertexText(vertex, preparedVertex, conditions);
            program.m_VertexShader = gl.CreateShader(kGLVertexShader, preparedVertex.c_str());
        }
        else
            program.m_VertexShader = 0;
    }
    if (!fragment.empty())
    {
        core::string prepared(kMemTempAlloc);
        PrepareGLSLFragmentText(fragment, prepared, conditions, false);
        program.m_FragmentShader = gl.CreateShader(kGLFragmentShader, prepared.c_str());
    }
    if (!stages.geometry.empty())
        program.m_GeometryShader = gl.CreateShader(kGLGeometryShader, stages.geometry.c_str());
    if (!stages.hull.empty())
        program.m_TessControlShader = gl.CreateShader(kGLTessControlShader, stages.hull.c_str());
    if (!stages.domain.empty())
        program.m_TessEvalShader = gl.CreateShader(kGLTessEvaluationShader, stages.domain.c_str());

    // glCreateShader answers 0 when it fails: a stage with a text but no shader would be left out
    // of the link without a word, so it fails as a compile does.
    bool failed = (vertexCompiled && program.m_VertexShader == 0) || (!fragment.empty() && program.m_FragmentShader == 0) ||
                  (!stages.geometry.empty() && program.m_GeometryShader == 0) ||
                  (!stages.hull.empty() && program.m_TessControlShader == 0) ||
                  (!stages.domain.empty() && program.m_TessEvalShader == 0);
    // All stages have been created before the first one is checked, as asking for a status can
    // make the driver finish that compile. A shader name of 0 is skipped here, since the test
    // above has already judged it.
    if (program.m_VertexShader != 0)
        failed |= !gl.CheckShader(program.m_VertexShader);
    if (program.m_FragmentShader != 0)
    {
        bool fragmentCompiled = gl.CheckShader(program.m_FragmentShader);
        // The second attempt follows any failed compile on such a device, whatever the cause. It
        // starts again from the fragment text with its version line, not from the first prepared
        // text, so the define and the precision statement go in once. Its result replaces the
        // first one's.
        if (!fragmentCompiled && conditions.needsPowerVRTextureLodWorkaround)
        {
            core::string prepared(kMemTempAlloc);
            PrepareGLSLFragmentText(fragment, prepared, conditions, true);
            program.m_FragmentShader = gl.CreateShader(kGLFragmentShader, prepared.c_str());
            fragmentCompiled = gl.CheckShader(program.m_FragmentShader);
        }
        failed |= !fragmentCompiled;
    }
    // The |= evaluates its right side even when failed is already set, so each created stage is
    // checked and not merely those up to the first bad one.
    for (uint32_t* shader : {&program.m_GeometryShader, &program.m_TessControlShader, &program.m_TessEvalShader})
        if (*shader != 0)
            failed |= !gl.CheckShader(*shader);
    if (failed)
        return false;

    // A stage without a shader is passed as 0. Note the parameter order: both tessellation stages
    // come before geometry and fragment.
    program.m_GLProgram = gl.CreateProgram(program.m_VertexShader, program.m_TessControlShader, program.m_TessEvalShader,
        program.m_GeometryShader, program.m_FragmentShader);
    if (program.m_GLProgram == 0)
        return false;
    // A program whose vertex channels do not fit the device's attributes would read its inputs
    // from the wrong streams: it is refused rather than linked.
    if (!BindGLSLAttributeLocations(gl, preparedVertex, program.m_GLProgram, channelMask))
        return false;
    // Attribute locations take effect at the next link, so the binding has to come before this
    // call. Done afterwards, it would leave the linked program with locations chosen by the
    // driver.
    gl.LinkProgram(program.m_GLProgram);
    if (!gl.CheckProgram(program.m_GLProgram))
        return false;
    // Counts programs that were really compiled and linked; a cache hit has returned long before
    // this line.
    CountGpuProgramCreation();

    // A path that is not empty implies that cache is not null, since the path is set under that
    // test.
    if (!cachePath.empty())
        cache->save(gl, program, cachePath);
    return FinishGLSLProgram(gl, program, stages);
}

bool SetupGLSLProgramParameters(GLApiWrapper& gl, GpuProgramGLES& program, uint32_t glProgram,
    GpuProgramParameters& params, PropertyNameSet* names)
{
    // Without a GL program there is nothing to reflect, and that is no failure.
    if (glProgram == 0)
        return true;
    // glUniform* calls act on the current program, so it is made current before its parameters are
    // filled in. Either tessellation stage alone marks it as tessellated. The clip mask is 0
    // because nothing is drawn with this binding.
    MakeGLSLProgramCurrent(gl, glProgram, program.m_HasTessControl || program.m_HasTessEval, program.m_TessOutputVertices, 0);
    if (!FillGLSLProgramParameters(gl, glProgram, params, names))
        return false;
    // A zero-filled buffer of each block's name and size exists before the first draw, so that
    // applying the program finds it.
    if (DeviceStateGLES* state = GetDeviceStateGLES(gl))
        for (const ConstantBuffer& buffer : params.m_ConstantBuffers)
            state->m_ConstantBuffers.FindOrCreate(buffer.m_NameID, uint32_t(buffer.m_Size), nullptr);
    return true;
}

void CreateGLSLGpuProgram(GpuProgramGLES& program, int32_t type, const char* source, size_t size,
    GpuProgramCreationRecord& record)
{
    (void)type;
    program.SetKind(kGpuProgramKindLinked);
    // Returns before the program is marked unsupported, which is why empty text leaves it usable.
    if (size == 0 || source == nullptr)
        return;
    // Set up front and cleared in the last line alone, so every early return in between leaves the
    // program unsupported. A new failure path needs no clean-up of this flag.
    program.SetNotSupported(true);
    uint32_t channelMask = kGLSLAllVertexChannels;
    GLApiWrapper* gl = gGL;
    if (gl == nullptr)
    {
        ReportLogEntry("CreateGLSLGpuProgram: no GL device to create the program on", 0, __FILE__, __LINE__, kLogModeError);
        PrintGLSLCreationFailed(record);
        return;
    }

    GLSLProgramStageTexts stages;
    SplitGLSLProgramStages(source, size, stages);
    // The text's numbers are not bounded by the device: a distance past its last cannot be enabled.
    const GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
    // One bit per distance the device has: 8 give 0xFF, so a scanned 0x1FF is cut to 0xFF.
    // Shifting a 32-bit value by 32 is undefined, hence the separate case, and a negative limit
    // counts as 0.
    const uint32_t deviceClipMask = gles.maxClipDistances >= 32 ? ~0u : (1u << std::max(gles.maxClipDistances, 0)) - 1;
    // Taken from the cut text before compiling, so a program that comes from the cache has its
    // mask as well.
    program.m_ClipDistanceMask = gles.hasClipDistance ? ScanGLSLClipDistanceMask(stages.vertex) & deviceClipMask : 0;
    if (!CompileAndLinkGLSLProgram(*gl, program, stages, channelMask))
    {
        PrintGLSLCreationFailed(record);
        return;
    }

    // The mask is stored as a signed number with its bits unchanged; all 32 channels would read as
    // -1.
    record.m_Output = int32_t(channelMask);
    // Made after linking has succeeded, so a failed compile or link adds no parameters to the
    // record.
    GpuProgramParameters* params = CreateGpuProgramParameters(record);
    if (!SetupGLSLProgramParameters(*gl, program, program.m_GLProgram, *params, record.m_Names))
    {
        PrintGLSLCreationFailed(record);
        return;
    }
    // The cache is laid out from the parameters and must therefore be built after they have been
    // filled in.
    program.m_ValueCache.Build(*params);
    // Texture buffers are read through samplers and take texture units like textures do.
    size_t textureUnits = params->m_TextureParams.size();
    for (const BufferParameter& buffer : params->m_BufferParams)
        if ((uint32_t(buffer.m_Index) & kBufferParamTextureBufferBit) != 0)
            ++textureUnits;
    // With a limit of 16, 14 textures and 3 texture buffers make 17 and the program is refused.
    // The max keeps a negative limit from turning into a huge size_t that lets everything through.
    // The GL program stays linked and is deleted with its owner.
    if (textureUnits > size_t(std::max(GetGpuCapabilities().maxTextureUnits, 0)))
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
            GLSLDisplayNameOf(record));
        return;
    }
    program.SetNotSupported(false);
}

const char* GetGLObjectKindName(int32_t kind)
{
    static const char* const kNames[] = {"Buffer", "Shader", "Program", "Vertex array", "Query", "Transform feedback",
        "Sampler", "Texture", "Renderbuffer", "Framebuffer"};
    // The bound comes from the table itself, so a name appended there is covered without another
    // change.
    return kind >= 0 && kind < int32_t(sizeof(kNames) / sizeof(kNames[0])) ? kNames[kind] : "";
}

// The result is returned even when creation failed, so a caller has to look at the supported flag
// and not just at the pointer. The caller owns the new object.
GpuProgram* CreateGpuProgramGLES(int32_t type, const void* data, size_t size, GpuProgramParameters* parameters,
    const char* name, void* extra)
{
    (void)parameters;
    GpuProgramGLES* program = new GpuProgramGLES();
    if (program == nullptr)
        return nullptr;
    GpuProgramCreationRecord* record = static_cast<GpuProgramCreationRecord*>(extra);
    if (record != nullptr)
        CreateGLSLGpuProgram(*program, type, static_cast<const char*>(data), size, *record);
    else
    {
        // Without a record the tables have nowhere to go; the program is still built and checked.
        GpuProgramCreationRecord local;
        // The name is set so that failure messages can still say which shader they mean.
        local.m_ShaderName = name;
        CreateGLSLGpuProgram(*program, type, static_cast<const char*>(data), size, local);
    }
    return program;
}

void SetGLSLProgramBinaryCacheHooks(const GLSLProgramBinaryCacheHooks* hooks)
{
    g_GLSLProgramBinaryCache = hooks;
}

void RegisterGpuProgramGLES(bool registered)
{
    // Passing null takes the hook out again; programs already created are not affected.
    SetGLGpuProgramCreation(registered ? &CreateGpuProgramGLES : nullptr);
}
