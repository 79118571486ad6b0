#pragma once
// The translation of graphics formats, vertex formats, texture targets and sampler types into GL
// enums for one context, filled from the capabilities when the wrapper initialises. The wrapper
// owns it; every format lookup goes through GLApiWrapper::m_FormatTable. Read-only after Init;
// device thread. Values that come from asset data (formats, vertex formats, dimensions) are range
// checked at the lookup: an unknown one reads as unsupported and is reported.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // the table is indexed by graphics format
#include "Runtime/Memory/Containers/DynamicArray.h"

struct GpuCapabilities;

/// How a texture of one graphics format is allocated and uploaded. Internal format 0: the graphics
/// format has no GL equivalent. Compressed formats set only the internal format.
struct GLFormatDesc
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    /// kGLFormatImmutableStorage: allocate with glTexStorage.
    uint32_t flags;
};
constexpr uint32_t kGLFormatImmutableStorage = 1u << 0;

/// The GL attribute type of one vertex format.
struct GLVertexFormatDesc
{
    uint32_t type;
    /// kGLVertexFormatInteger (glVertexAttribIPointer), kGLVertexFormatNormalized.
    uint32_t flags;
};
constexpr uint32_t kGLVertexFormatInteger = 1u << 0;
constexpr uint32_t kGLVertexFormatNormalized = 1u << 1;
constexpr int32_t kGLVertexFormatCount = 13;

/// Kinds of GL object that debug labels name.
enum GLObjectType : int32_t
{
    kGLObjectBuffer,
    kGLObjectShader,
    kGLObjectProgram,
    kGLObjectVertexArray,
    kGLObjectQuery,
    kGLObjectTransformFeedback,
    kGLObjectSampler,
    kGLObjectTexture,
    kGLObjectRenderbuffer,
    kGLObjectFramebuffer,
    kGLObjectTypeCount
};

/// Texture dimensions the GL device knows: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array, 7 buffer.
constexpr int32_t kGLFirstTextureDimension = 2;
constexpr int32_t kGLLastTextureDimension = 7;
constexpr int32_t kGLUnknownTextureDimension = -1;

/// Draw and read framebuffer targets.
struct GLFramebufferTargets
{
    uint32_t draw;
    uint32_t read;
};

class GLFormatTable
{
public:
    GLFormatTable();
    ~GLFormatTable();
    GLFormatTable(const GLFormatTable&) = delete;
    GLFormatTable& operator=(const GLFormatTable&) = delete;

    /// Fills the table for the capabilities and the context level (1..12).
    void Init(const GpuCapabilities& caps, int32_t level);

    /// The record of `format`; a value outside 0..145 is reported and reads as the empty record.
    const GLFormatDesc& GetFormat(GraphicsFormat format) const;
    /// The dimension of a GL texture target, -1 when unknown.
    int32_t GetTextureDimension(uint32_t target) const;
    /// The dimension of a GLSL sampler type, -1 when unknown.
    int32_t GetSamplerDimension(uint32_t samplerType) const;
    /// 1 plus the registered extra targets of `dimension`; 0 (reported) outside 2..7.
    int32_t GetCandidateTargetCount(int32_t dimension) const;
    /// The fixed target of the dimension for 0, the registered ones after it; GL_NONE (reported)
    /// for a dimension or index outside the lists.
    uint32_t GetCandidateTarget(int32_t dimension, int32_t index) const;
    /// Adds an extra texture target with its sampler type; false when either is known with
    /// another dimension (or the dimension is outside 2..7).
    bool RegisterTextureTarget(int32_t dimension, uint32_t target, uint32_t samplerType);
    /// The record of a vertex format; a value outside 0..12 is reported and reads as {0, 0}.
    const GLVertexFormatDesc& GetVertexFormat(int32_t vertexFormat) const;
    /// The GL identifier that labels an object type; GL_NONE outside the table.
    uint32_t GetObjectLabelType(GLObjectType type) const;
    /// 0 draw, 1 read; GL_NONE for any other index.
    uint32_t GetFramebufferTarget(int32_t index) const;

private:
    struct TargetDimension
    {
        uint32_t key;
        int32_t dimension;
    };
    static int32_t FindDimension(const dynamic_array<TargetDimension>& map, uint32_t key);
    static void InsertDimension(dynamic_array<TargetDimension>& map, uint32_t key, int32_t dimension);

    uint32_t m_FramebufferTargets[2] = {};
    dynamic_array<TargetDimension> m_ExtraTargets;
    dynamic_array<uint32_t> m_ExtraCandidates[kGLLastTextureDimension - kGLFirstTextureDimension + 1];
    dynamic_array<TargetDimension> m_SamplerTypes;
    GLFormatDesc m_Formats[kGraphicsFormatCount] = {};
    GLVertexFormatDesc m_VertexFormats[kGLVertexFormatCount] = {};
    uint32_t m_ObjectLabelTypes[kGLObjectTypeCount] = {};
};

/// The framebuffer targets the capabilities call for: separate draw and read targets when the
/// context has them, else GL_FRAMEBUFFER twice.
GLFramebufferTargets GetGLFramebufferTargets(const GpuCapabilities& caps);
/// The graphics format that describes a GL internal format the device did not create; any
/// internal format not listed answers kFormatR8G8B8A8_UNorm.
GraphicsFormat GetGraphicsFormatFromGLInternalFormat(uint32_t internalFormat);
/// Bytes of one texel that GL reads for a pixel format and type (GLFormatDesc::format and type);
/// 0 for a pair it does not know.
size_t GetGLTexelByteSize(uint32_t format, uint32_t type);
/// Reports, as an error, a value (from asset data or a caller) outside the table it indexes; the
/// caller then treats it as unsupported.
void ReportGLOutOfTable(const char* what, int32_t value);
