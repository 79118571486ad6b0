// GL texture objects: names, storage for a format, a mip count and a size, level and region
// uploads, image copies, mipmap generation, buffer textures, deletion, and the probe that picks
// how the GL target of an outside texture is found.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kGLTextureExternalOES = 0x8D65;

// Binds a texture on the active unit for the operations of one call and puts the unit's cached
// binding back afterwards; both steps go through the cache, which compares names only.
class ScopedTextureBinding
{
public:
    ScopedTextureBinding(GLApiWrapper& gl, uint32_t texture, uint32_t target) : m_GL(gl)
    {
        // An active unit outside the cached range falls back to slot 0, which keeps the array
        // reads below in bounds.
        const uint32_t unit = gl.m_ActiveTextureUnit < uint32_t(kGLTextureUnitCount) ? gl.m_ActiveTextureUnit : 0;
        // The old binding has to be read before BindTexture overwrites the slot.
        m_Name = gl.m_TextureNames[unit];
        // A unit never bound has no target yet; GL takes the 2D one with name 0.
        m_Target = gl.m_TextureTargets[unit] != 0 ? gl.m_TextureTargets[unit] : GL_TEXTURE_2D;
        gl.BindTexture(texture, target);
    }
    // Restoring in the destructor covers every way out of the calling method, including the early
    // returns in TextureStorage and UploadTextureLevel.
    ~ScopedTextureBinding() { m_GL.BindTexture(m_Name, m_Target); }
    // A copy would restore the binding a second time, at the end of its own scope, so copying is
    // ruled out.
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLApiWrapper& m_GL;
    uint32_t m_Name;
    uint32_t m_Target;
};

bool IsVolumeOrArray(int32_t dimension)
{
    // Dimension 3 is the volume texture, 5 and 6 are the array kinds. All three take a depth and
    // go through GL's 3D calls; 2 and the cube map, 4, go through the 2D ones.
    return dimension == 3 || dimension == 5 || dimension == 6;
}

bool IsArray(int32_t dimension)
{
    return dimension == 5 || dimension == 6;
}

// ES 2.0 takes the pixel format as the internal format of mutable images.
uint32_t MutableInternalFormat(const GLFormatDesc& desc)
{
    return GetGpuCapabilities().gles.contextLevel == kGLContextLevelES20 ? desc.format : desc.internalFormat;
}

} // namespace

// Levels smaller than one block are never made: for blocks of B texels, the k - 1 smallest
// levels of a chain (k = CountMipLevels(B, B, B)) are dropped. A texture has at least one level.
int32_t GetGLStorageLevelCount(GraphicsFormat format, int32_t mipCount)
{
    if (mipCount <= 1)
        return 1;
    const int32_t block = GetGraphicsFormatMaxBlockDimension(format);
    // With 4-texel blocks the chain 4, 2, 1 has 3 levels, so 2 are dropped: a 256 x 256 texture
    // with 9 levels keeps 7, down to 4 x 4. With a block of 1 nothing is dropped.
    const int32_t belowBlock = CountMipLevels(block, block, block) - 1;
    // A short chain could lose everything: 2 levels with 4-texel blocks would leave 0, so the
    // result is held at 1.
    return mipCount > belowBlock ? mipCount - belowBlock : 1;
}

// [SECTION] Names and storage

uint32_t GLApiWrapper::GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

uint32_t GLApiWrapper::CreateTexture(uint32_t target, GraphicsFormat format, int32_t mipCount, int32_t samples,
    int32_t width, int32_t height, int32_t depth)
{
    const uint32_t texture = GenTexture();
    TextureStorage(texture, target, format, mipCount, samples, width, height, depth);
    return texture;
}

// Returns the number of levels the texture is meant to have, which can be less than mipCount for
// block formats. The texture is bound only for the length of the call.
int32_t GLApiWrapper::TextureStorage(uint32_t texture, uint32_t target, GraphicsFormat format, int32_t mipCount, int32_t,
    int32_t width, int32_t height, int32_t depth)
{
    const int32_t levels = GetGLStorageLevelCount(format, mipCount);
    const GLFormatDesc& desc = m_FormatTable->GetFormat(format);
    const int32_t dimension = m_FormatTable->GetTextureDimension(target);
    const GpuCapabilities& caps = GetGpuCapabilities();
    ScopedTextureBinding binding(*this, texture, target);

    if (caps.gles.hasTextureStorage)
    {
        GLint immutable = 0;
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        // Immutable storage cannot be specified a second time, so a texture that already has it is
        // left as it is, parameters included.
        if (immutable == 1)
            return levels;
    }
    // The default minification filter expects mipmaps and would leave a texture with a single
    // level incomplete. These filters are only a starting point; SetTextureSamplingState replaces
    // them.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.gles.hasTextureBaseLevel)
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far above any real chain. Without this limit a texture whose
    // smallest levels were dropped would never count as complete for mipmapped sampling.
    if (caps.hasMipMaxLevel)
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);

    if ((desc.flags & kGLFormatImmutableStorage) != 0)
    {
        // One call makes all levels, and for a cube map all six faces, so the per-face work
        // further down is needed only for mutable storage.
        if (IsVolumeOrArray(dimension))
            glTexStorage3D(target, levels, desc.internalFormat, width, height, depth);
        else
            glTexStorage2D(target, levels, desc.internalFormat, width, height);
        return levels;
    }

    const bool compressed = IsCompressedGraphicsFormat(format);
    // GL checks a compressed image's size even without data, so level 0 is sized exactly.
    const GLsizei levelSize = GLsizei(ComputeLevelSize(width, height, format));
    // From here on storage is mutable: only level 0 is made by hand, with null data so that its
    // content is undefined until an upload.
    const uint32_t internal = MutableInternalFormat(desc);
    switch (dimension)
    {
        case 2:
            if (compressed)
                glCompressedTexImage2D(target, 0, desc.internalFormat, width, height, 0, levelSize, nullptr);
            else
                glTexImage2D(target, 0, GLint(internal), width, height, 0, desc.format, desc.type, nullptr);
            break;
        case 3:
        case 5:
        case 6:
            // levelSize covers one slice, so the whole image takes depth times as much. With 1024
            // bytes per slice and 6 slices GL is told 6144.
            if (compressed)
                glCompressedTexImage3D(target, 0, desc.internalFormat, width, height, depth, 0, levelSize * depth, nullptr);
            else
                glTexImage3D(target, 0, GLint(internal), width, height, depth, 0, desc.format, desc.type, nullptr);
            break;
        case 4:
            // A cube map has no image of its own: each face is specified separately, through the
            // six consecutive face enums starting at positive X.
            for (uint32_t face = 0; face < 6; ++face)
            {
                if (compressed)
                    glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, desc.internalFormat, width, height, 0, levelSize, nullptr);
                else
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(internal), width, height, 0, desc.format, desc.type, nullptr);
            }
            break;
        default:
            // Any other dimension gets no storage here, and mipmap generation is skipped with it.
            return levels;
    }
    // GL cannot generate the levels of a compressed texture; each level's upload makes it.
    if (mipCount > 1 && !compressed)
        glGenerateMipmap(target);
    return levels;
}

// [SECTION] Uploads

void GLApiWrapper::UploadTextureLevel(uint32_t texture, uint32_t target, int32_t image, GraphicsFormat format,
    int32_t level, int32_t width, int32_t height, int32_t depth, size_t size, const void* data)
{
    const GLFormatDesc& desc = m_FormatTable->GetFormat(format);
    ScopedTextureBinding binding(*this, texture, target);
    const int32_t dimension = m_FormatTable->GetTextureDimension(target);
    // The meaning of image depends on the dimension. For a cube map it picks the face, so 2 means
    // positive Y; for arrays it is the layer, passed as the z offset. Plain 2D and volume textures
    // ignore it.
    const uint32_t imageTarget = dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(image) : target;
    const GLsizei byteSize = GLsizei(size);
    const bool compressed = IsCompressedGraphicsFormat(format);

    // Compressed data is described to GL by its internal format and byte count, uncompressed data
    // by pixel format and type, hence two sets of calls.
    if (compressed)
    {
        if (IsArray(dimension))
            glCompressedTexSubImage3D(imageTarget, level, 0, 0, image, width, height, depth, desc.internalFormat, byteSize, data);
        else if (dimension == 3)
        {
            // Volume textures take whole levels, never slices of 2D calls.
            if ((desc.flags & kGLFormatImmutableStorage) != 0)
                glCompressedTexSubImage3D(imageTarget, level, 0, 0, 0, width, height, depth, desc.internalFormat, byteSize, data);
            else
                glCompressedTexImage3D(imageTarget, level, desc.internalFormat, width, height, depth, 0, byteSize, data);
        }
        else if ((desc.flags & kGLFormatImmutableStorage) != 0)
            glCompressedTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.internalFormat, byteSize, data);
        else
            glCompressedTexImage2D(imageTarget, level, desc.internalFormat, width, height, 0, byteSize, data);
        return;
    }
    // An array layer is written into an existing level whatever the kind of storage, since
    // glTexImage3D would redefine the level with all its layers.
    if (IsArray(dimension))
        glTexSubImage3D(imageTarget, level, 0, 0, image, width, height, depth, desc.format, desc.type, data);
    else if ((desc.flags & kGLFormatImmutableStorage) != 0)
    {
        if (dimension == 3)
            glTexSubImage3D(imageTarget, level, 0, 0, 0, width, height, depth, desc.format, desc.type, data);
        else
            glTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.format, desc.type, data);
    }
    else if (dimension == 3)
        glTexImage3D(imageTarget, level, GLint(MutableInternalFormat(desc)), width, height, depth, 0, desc.format, desc.type, data);
    else
        glTexImage2D(imageTarget, level, GLint(MutableInternalFormat(desc)), width, height, 0, desc.format, desc.type, data);
}

void GLApiWrapper::UpdateTextureRegion(uint32_t texture, uint32_t target, GraphicsFormat format, int32_t level, int32_t x,
    int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, size_t size, const void* data)
{
    const GLFormatDesc& desc = m_FormatTable->GetFormat(format);
    // A cube face target binds as its cube map.
    const bool face = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    // glBindTexture does not accept a face enum, while the sub-image calls need it to know which
    // face to write. So the binding uses the cube map and the uploads keep the original target.
    ScopedTextureBinding binding(*this, texture, face ? GL_TEXTURE_CUBE_MAP : target);
    if (IsCompressedGraphicsFormat(format))
        glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, GLsizei(size), data);
    else if (m_FormatTable->GetTextureDimension(target) == 3)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.format, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
}

// [SECTION] Copies, mipmaps, buffer textures, deletion

void GLApiWrapper::CopyTextureImage(const TextureImageRef& source, const TextureImageRef& destination, int32_t layerCount,
    int32_t mipCount, int32_t width, int32_t height, int32_t depth)
{
    // Without copy support nothing is copied, and the caller is not told.
    if (GetGpuCapabilities().copyTextureSupport == 0)
        return;
    const bool sourceIsVolume = m_FormatTable->GetTextureDimension(source.target) == 3;
    const bool destinationIsVolume = m_FormatTable->GetTextureDimension(destination.target) == 3;
    for (int32_t layer = 0; layer < layerCount; ++layer)
    {
        // GL addresses volume slices and array layers through the same z coordinate. A volume
        // starts at z and other textures at layer, and source and destination are decided
        // separately, so a slice can be copied into an array layer.
        const int32_t sourceZ = sourceIsVolume ? source.z + layer : source.layer + layer;
        const int32_t destinationZ = destinationIsVolume ? destination.z + layer : destination.layer + layer;
        for (int32_t level = 0; level < mipCount; ++level)
        {
            // Only a volume's depth shrinks from level to level; an array keeps its layer count. A
            // depth of 8 at level 2 gives 2 for a volume and stays 8 for an array.
            const int32_t levelDepth = destinationIsVolume ? std::max(1, depth >> level) : depth;
            // Sizes are halved per level and held at 1: for 256 x 64 at level 7 the shifts give 2
            // and 0, and 2 x 1 is copied.
            glCopyImageSubData(source.name, source.target, source.level + level, source.x, source.y, sourceZ,
                destination.name, destination.target, destination.level + level, destination.x, destination.y, destinationZ,
                std::max(1, width >> level), std::max(1, height >> level), levelDepth);
        }
    }
}

void GLApiWrapper::GenerateMipmap(uint32_t texture, uint32_t target)
{
    ScopedTextureBinding binding(*this, texture, target);
    glGenerateMipmap(target);
}

void GLApiWrapper::SetTextureBuffer(uint32_t texture, GraphicsFormat format, uint32_t buffer)
{
    ScopedTextureBinding binding(*this, texture, GL_TEXTURE_BUFFER);
    // A buffer texture has no storage of its own: it reads the buffer's memory as texels of this
    // format, so the buffer has to stay alive while the texture is used.
    glTexBuffer(GL_TEXTURE_BUFFER, m_FormatTable->GetFormat(format).internalFormat, buffer);
}

void GLApiWrapper::DeleteTexture(uint32_t& texture)
{
    if (!IsValidGLName(texture))
        return;
    // The loop below switches units to unbind, so the active one is remembered and put back.
    const uint32_t active = m_ActiveTextureUnit;
    const int32_t units = std::clamp(GetGpuCapabilities().maxTextureUnits, 0, kGLTextureUnitCount);
    for (int32_t unit = 0; unit < units; ++unit)
    {
        // The name has to vanish from each cached unit. GL may give the number to a new texture,
        // and since BindTexture compares names, a leftover entry would make it skip a bind that is
        // needed.
        if (m_TextureNames[unit] != texture)
            continue;
        SetActiveTextureUnit(uint32_t(unit));
        // Calls GL directly, with the target the unit was recorded with, and then clears the
        // record by hand.
        glBindTexture(m_TextureTargets[unit], 0);
        m_TextureNames[unit] = 0;
    }
    SetActiveTextureUnit(active);
    glDeleteTextures(1, &texture);
    texture = kGLInvalidName;
}

// [SECTION] Texture-target probe

namespace
{
template <int32_t Dimension>
GLApiWrapper::TextureTargetResolver ResolverOfDimension(uint32_t (GLApiWrapper::*resolver)(int32_t, uint32_t))
{
    // ResolveFor takes the resolver as a template argument, which must be a compile-time constant.
    // Comparing the pointer with each known method turns the runtime choice into such a constant;
    // anything else gets the lookup by dimension.
    if (resolver == &GLApiWrapper::ResolveTextureTargetByQuery)
        return &GLApiWrapper::ResolveFor<Dimension, &GLApiWrapper::ResolveTextureTargetByQuery>;
    if (resolver == &GLApiWrapper::ResolveTextureTargetByBinding)
        return &GLApiWrapper::ResolveFor<Dimension, &GLApiWrapper::ResolveTextureTargetByBinding>;
    if (resolver == &GLApiWrapper::ResolveTextureTargetByFramebuffer)
        return &GLApiWrapper::ResolveFor<Dimension, &GLApiWrapper::ResolveTextureTargetByFramebuffer>;
    return &GLApiWrapper::ResolveFor<Dimension, &GLApiWrapper::ResolveTextureTargetByDimension>;
}

GLApiWrapper::TextureTargetResolver SlotResolver(int32_t dimension, uint32_t (GLApiWrapper::*resolver)(int32_t, uint32_t))
{
    // Does the same for the dimension. The result is a method that needs only the texture name,
    // with dimension and resolver built in. The default branch stands for 7.
    switch (dimension)
    {
        case 2: return ResolverOfDimension<2>(resolver);
        case 3: return ResolverOfDimension<3>(resolver);
        case 4: return ResolverOfDimension<4>(resolver);
        case 5: return ResolverOfDimension<5>(resolver);
        case 6: return ResolverOfDimension<6>(resolver);
        default: return ResolverOfDimension<7>(resolver);
    }
}
} // namespace

// Finds a way to tell a texture's GL target for this dimension, keeps it in
// m_TextureTargetResolvers and returns the target it gives for the texture. A dimension outside
// the table returns 0.
uint32_t GLApiWrapper::ProbeTextureTargetResolver(int32_t dimension, uint32_t texture)
{
    if (dimension < kGLFirstTextureDimension || dimension > kGLLastTextureDimension)
        return 0;
    TextureTargetResolver& slot = m_TextureTargetResolvers[dimension - kGLFirstTextureDimension];
    // The lookup by dimension is set first. It stays when there is only one candidate target, and
    // also when none of the resolvers tried below passes.
    slot = SlotResolver(dimension, &GLApiWrapper::ResolveTextureTargetByDimension);
    const int32_t count = m_FormatTable->GetCandidateTargetCount(dimension);
    if (count > 1)
    {
        const uint32_t unit = m_ActiveTextureUnit < uint32_t(kGLTextureUnitCount) ? m_ActiveTextureUnit : 0;
        // Saved before the sample textures are bound over it, and bound again at the end.
        const uint32_t previousName = m_TextureNames[unit];
        const uint32_t previousTarget = m_TextureTargets[unit];
        uint32_t* names = static_cast<uint32_t*>(AllocateMemory(sizeof(uint32_t) * size_t(count), alignof(uint32_t), kMemTempAlloc));
        for (int32_t i = 0; i < count; ++i)
        {
            const uint32_t candidate = m_FormatTable->GetCandidateTarget(dimension, i);
            // One sample texture is made per candidate target, so the right answer for each name
            // is known when the resolvers are tested.
            names[i] = GenTexture();
            // External textures take their image from outside and cannot be given storage through
            // the usual calls, so for them the bind below is all that happens. That first bind is
            // what fixes the target of a name.
            if (candidate != kGLTextureExternalOES)
                TextureStorage(names[i], candidate, kFormatR8G8B8_UNorm, 1, 1, 1, 1, 1);
            BindTexture(names[i], candidate);
        }
        using Resolver = uint32_t (GLApiWrapper::*)(int32_t, uint32_t);
        // The resolvers are tried in this order and the first to pass wins, so the order is the
        // order of preference.
        for (Resolver resolver : {Resolver(&GLApiWrapper::ResolveTextureTargetByQuery), Resolver(&GLApiWrapper::ResolveTextureTargetByBinding),
                 Resolver(&GLApiWrapper::ResolveTextureTargetByFramebuffer)})
        {
            bool passes = true;
            // A resolver must name the right target for every sample. With two candidates, one
            // that always answers the first target gets sample 0 right, fails on sample 1 and is
            // rejected.
            for (int32_t i = 0; i < count && passes; ++i)
                passes = (this->*resolver)(dimension, names[i]) == m_FormatTable->GetCandidateTarget(dimension, i);
            if (passes)
            {
                slot = SlotResolver(dimension, resolver);
                break;
            }
        }
        for (int32_t i = 0; i < count; ++i)
        {
            if (m_FormatTable->GetCandidateTarget(dimension, i) == kGLTextureExternalOES)
                glDeleteTextures(1, &names[i]);
            else
                DeleteTexture(names[i]);
        }
        BindTexture(previousName, previousTarget);
        FreeMemory(names, kMemTempAlloc);
    }
    // The chosen resolver now answers for the texture that was asked about; the samples only
    // served to choose it.
    return (this->*slot)(texture);
}
