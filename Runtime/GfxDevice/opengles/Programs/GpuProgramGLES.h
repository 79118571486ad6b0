#pragma once
// One shader variant on the GL device: a linked GL program made from the variant's cross-compiled
// GLSL text, the vertex channels its vertex stage reads, and the last default-block values it sent.
// The shared program factory creates it through the hook RegisterGpuProgramGLES installs; the
// device applies it per program binding (ApplyGpuProgram, GLSLParameterApply.cpp) and deletes it
// through its virtual destructor.
//
//     GpuProgramGLES* program = new GpuProgramGLES();
//     CreateGLSLGpuProgram(*program, type, text, size, record);   // unsupported on any failure
//
// All of it runs on the thread that owns the GL context (the device's thread).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueCache.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class GLApiWrapper;
class GpuProgramParameters;
class PropertyNameSet;
struct GLSLProgramStageTexts;
struct GpuProgramCreationRecord;

/// A shader name of a stage that failed to compile (its shader is deleted).
constexpr uint32_t kGLSLFailedShader = 0xFFFFFFFFu;

class GpuProgramGLES : public GpuProgram
{
public:
    GpuProgramGLES();
    /// Deletes the shaders (vertex, fragment, geometry, tessellation control and evaluation) and
    /// the program.
    ~GpuProgramGLES() override;

    /// Makes the program current and sends the values of a stream PrepareValues wrote: changed
    /// default-block values through glUniform*, uniform-block values into the uniform buffer
    /// cache, then textures and buffers. A stream that runs past `size` stops where it breaks.
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values, size_t size);

    /// Offsets (per value parameter, default block first) and last sent words of the default block.
    GpuProgramValueCache m_ValueCache;
    uint32_t m_VertexShader = 0;
    uint32_t m_FragmentShader = 0;
    uint32_t m_GeometryShader = 0;
    uint32_t m_TessControlShader = 0;
    uint32_t m_TessEvalShader = 0;
    bool m_HasTessControl = false;
    bool m_HasTessEval = false;
    bool m_HasGeometry = false;
    /// 0 none; kGLInvalidName after it was deleted.
    uint32_t m_GLProgram = 0;
    /// Engine primitive of the geometry stage's input (0 triangles, 1 strip, 3 lines, 4 line strip,
    /// 5 points); only with m_HasGeometry.
    int32_t m_GeometryInputPrimitive = 0;
    int32_t m_TessOutputVertices = 0;
    /// Bit i: the vertex stage writes clip distance i.
    uint32_t m_ClipDistanceMask = 0;
};

/// The program-binary cache as program creation sees it, consulted only while the capabilities
/// enable the cache. `pathOf` names the cache file of a program's stage texts (empty: the program
/// is not cached); `load` makes the program's GL program from that file with its attribute
/// locations bound and the channel mask set (true on a hit: nothing is compiled); `save` stores
/// the GL program of a fresh link. The cache installs them when it starts.
struct GLSLProgramBinaryCacheHooks
{
    core::string (*pathOf)(const GLSLProgramStageTexts& stages);
    bool (*load)(GLApiWrapper& gl, GpuProgramGLES& program, const core::string& vertex, uint32_t& channelMask,
        const core::string& path);
    void (*save)(GLApiWrapper& gl, const GpuProgramGLES& program, const core::string& path);
};
/// Installs the cache's hooks (null: none, every program is compiled). Device thread, while no
/// program is being created.
void SetGLSLProgramBinaryCacheHooks(const GLSLProgramBinaryCacheHooks* hooks);

/// Builds `program` from `size` bytes of GLSL text; the record receives the vertex channel mask
/// and the program's parameters. Failures print their report and the "Note: Creation of internal
/// variant of shader '%s' failed." line and leave the program unsupported; empty text leaves it
/// supported without a GL program.
void CreateGLSLGpuProgram(GpuProgramGLES& program, int32_t type, const char* source, size_t size,
    GpuProgramCreationRecord& record);
/// Prepares, compiles and links the stage texts (an empty text is an absent stage).
bool CompileAndLinkGLSLProgram(GLApiWrapper& gl, GpuProgramGLES& program, const GLSLProgramStageTexts& stages,
    uint32_t& channelMask);
/// Binds each vertex channel's first attribute name that the text holds as a whole identifier at
/// the channel's dense location; false (with a report, mask untouched) when the channels do not
/// fit the device's vertex attributes.
bool BindGLSLAttributeLocations(GLApiWrapper& gl, const core::string& vertex, uint32_t glProgram, uint32_t& channelMask);
/// Reflects the freshly linked program into `params` and makes sure the uniform buffer cache holds
/// a buffer for each of its uniform blocks. False when the program's bindings are refused.
bool SetupGLSLProgramParameters(GLApiWrapper& gl, GpuProgramGLES& program, uint32_t glProgram,
    GpuProgramParameters& params, PropertyNameSet* names);
/// "Buffer", "Shader", "Program", ... for the GL object kinds 0 to 9; "" outside them.
const char* GetGLObjectKindName(int32_t kind);

/// The program factory's GL hook (the creation record comes as `extra`).
GpuProgram* CreateGpuProgramGLES(int32_t type, const void* data, size_t size, GpuProgramParameters* parameters,
    const char* name, void* extra);
/// Installs (or removes) the hook; the device does it while it starts and stops.
void RegisterGpuProgramGLES(bool registered);
