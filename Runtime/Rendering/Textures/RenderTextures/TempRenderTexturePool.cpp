/*
 * Lends render textures by descriptor and keeps two lists: those handed out, sorted by instance
 * ID, and those waiting, in order of return. A request is first normalised (default formats, sRGB
 * bit, screen-relative sizes), then matched against the waiting list, and a new texture is created
 * only when nothing there fits. Giving a texture back moves its entry to the waiting list, stamped
 * with the frame counter that the upkeep calls compare against. A waiting texture is resolved from
 * its ID before it is reused or destroyed. StereoRenderTexture borrows one or two textures from
 * the same pool.
 */
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
TempRenderTexturePool* s_TempRenderTexturePool = nullptr;

// Bits a pooled texture must share with a request: sRGB, random write, the depth surface option
// and the resolve surface.
constexpr uint32_t kPoolMatchFlags = kRTFlagSRGB | kRTFlagEnableRandomWrite | kRTFlagDepthSurfaceOption |
    kRTFlagWithoutResolveSurface;
static_assert(kPoolMatchFlags == 0x154);

// Flag bits outside kPoolMatchFlags may differ: 0x82 against 0xA2 leaves 0x20 after the XOR, which
// the mask 0x154 drops, so the two match. shadowSamplingMode is not compared either.
bool PoolDescriptorsMatch(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b)
{
    return a.width == b.width && a.height == b.height && a.volumeDepth == b.volumeDepth &&
        a.depthFormat == b.depthFormat && a.colorFormat == b.colorFormat && a.dimension == b.dimension &&
        a.vrUsage == b.vrUsage && a.antiAliasing == b.antiAliasing && a.memorylessMode == b.memorylessMode &&
        ((a.flags ^ b.flags) & kPoolMatchFlags) == 0;
}

// Subtracting 1 flips the lowest set bit and the zeros below it: 64 & 63 is 0, while 96 & 95 is
// 64. The cube check passes sides of at least 1.
bool IsPowerOfTwoOrZero(int32_t value)
{
    return (value & (value - 1)) == 0;
}

// The type check guards the cast: an ID that resolves to an object of another type counts as no
// texture, like 0 or an ID that resolves to nothing.
RenderTexture* ResolvePooledTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(*RenderTexture::GetClassTypeRecord())
        ? static_cast<RenderTexture*>(object)
        : nullptr;
}

constexpr uint32_t kPoolAcquireMask = 0x2 | 0x4 | 0x8;
} // namespace

void TempRenderTexturePool::SetPixelSizeOverride(int32_t width, int32_t height)
{
    m_HasPixelSizeOverride = true;
    m_PixelSizeOverride[0] = width;
    m_PixelSizeOverride[1] = height;
}

void TempRenderTexturePool::ClearPixelSizeOverride()
{
    // The stored numbers stay behind; with the flag off, GetTempBuffer overwrites them with the
    // camera's or the screen's size.
    m_HasPixelSizeOverride = false;
}

std::vector<TempRenderTexturePool::UsedEntry>::iterator TempRenderTexturePool::FindUsed(int32_t instanceID)
{
    // The binary search relies on the order AddUsed keeps. It stops at the first ID not below the
    // one sought, so with 10 and 30 stored a search for 20 stops at 30, and the equality test
    // turns that into "not found".
    const auto found = std::lower_bound(m_Used.begin(), m_Used.end(), instanceID,
        [](const UsedEntry& entry, int32_t id) { return entry.instanceID < id; });
    return found != m_Used.end() && found->instanceID == instanceID ? found : m_Used.end();
}

void TempRenderTexturePool::AddUsed(int32_t instanceID, const RenderTextureDescriptor& desc)
{
    // Inserting at the lower bound keeps the list sorted: 20 goes between 10 and 30. An ID already
    // present gets its descriptor replaced, so an ID never appears twice.
    const auto position = std::lower_bound(m_Used.begin(), m_Used.end(), instanceID,
        [](const UsedEntry& entry, int32_t id) { return entry.instanceID < id; });
    if (position != m_Used.end() && position->instanceID == instanceID)
        position->desc = desc;
    else
        m_Used.insert(position, UsedEntry {instanceID, desc});
}

RenderTexture* TempRenderTexturePool::GetTempBuffer(RenderTextureDescriptor desc)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        // The default codes become real formats before the search, so a request for the default
        // colour can reuse a texture that was asked for by its concrete format.
        if (desc.colorFormat == kRTFormatDefaultColor)
            desc.colorFormat = device->GetDefaultRTFormat();
        else if (desc.colorFormat == kRTFormatDefaultHighRange)
            desc.colorFormat = device->GetDefaultHDRRTFormat();
    }
    // The sRGB bit takes part in matching, so it is cleared here when it would have no effect;
    // otherwise two equivalent requests would not share a texture. The device's default high-range
    // format loses the bit even in linear space.
    const bool keepSRGB = GetActiveColorSpace() == 1 &&
        (device == nullptr || desc.colorFormat != device->GetDefaultHDRRTFormat());
    if (!keepSRGB)
        desc.flags &= ~kRTFlagSRGB;

    // One side below 1 makes both sides relative. With a 1920x1080 reference, width 512 and height
    // -2 give 1920x540: a negative side divides the reference, and zero or a positive side takes
    // all of it.
    if (desc.width < 1 || desc.height < 1)
    {
        if (desc.dimension == kRTDimensionCube)
            return nullptr;
        // Camera-relative: the current camera's pixel size (a camera drawing into part of the
        // screen gets textures of that part), the screen's when no camera is current.
        int32_t pixelWidth = m_PixelSizeOverride[0];
        int32_t pixelHeight = m_PixelSizeOverride[1];
        const RenderManager* manager = GetRenderManager();
        const Camera* camera = manager != nullptr ? static_cast<const Camera*>(manager->GetCurrentCamera()) : nullptr;
        // The override wins over the current camera, and the camera over the screen.
        if (!m_HasPixelSizeOverride && camera != nullptr)
        {
            const RectInt pixels = camera->GetPixelRectInt();
            pixelWidth = pixels.width;
            pixelHeight = pixels.height;
        }
        else if (!m_HasPixelSizeOverride)
            GetRenderTargetScreenSize(pixelWidth, pixelHeight);
        // Divided in 64 bits: the sides come from scripts, and the most negative has no 32-bit negation.
        desc.width = desc.width < 0 ? static_cast<int32_t>(pixelWidth / -static_cast<int64_t>(desc.width)) : pixelWidth;
        desc.height = desc.height < 0 ? static_cast<int32_t>(pixelHeight / -static_cast<int64_t>(desc.height)) : pixelHeight;
        // A divisor larger than the reference gives 0, as 1080 / 4000 does, so each side is raised
        // to at least one pixel.
        desc.width = std::max(desc.width, 1);
        desc.height = std::max(desc.height, 1);
    }
    if (desc.dimension == kRTDimensionCube && (!IsPowerOfTwoOrZero(desc.width) || desc.width != desc.height))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;

    // The search runs from the front, so among several matches the one that has waited longest is
    // taken. Erasing inside the loop is fine because the function returns in the same pass.
    for (auto entry = m_Free.begin(); entry != m_Free.end(); ++entry)
    {
        if (!PoolDescriptorsMatch(entry->desc, desc))
            continue;
        // An entry whose texture no longer resolves is passed over, and the search goes on to the
        // next match.
        RenderTexture* texture = ResolvePooledTexture(entry->instanceID);
        if (texture == nullptr)
            continue;
        // The entry is copied into the used list before the erase, which invalidates the iterator.
        // The stored descriptor is the entry's own, not the request's.
        AddUsed(entry->instanceID, entry->desc);
        m_Free.erase(entry);
        // The previous borrower may have changed filtering or wrapping, so the sampler starts
        // again from defaults with clamped edges and is then pushed.
        GLTextureSettings& settings = texture->GetSettingsForWrite();
        settings.Reset();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
        texture->PushSamplerSettings();
        // Matching ignores this bit, so the reused texture may carry the last borrower's value and
        // has to take the request's.
        const bool fromScript = (desc.flags & kRTFlagDescriptorFromScript) != 0;
        texture->SetFlagBit(kRTFlagDescriptorFromScript, fromScript);
        if (fromScript)
            texture->DiscardColorAndDepth();
        texture->SetTexelSizeFlip(texture->NeedsVerticalFlip());
        texture->NotifySurfacesAcquiredFromPool(kPoolAcquireMask, 0, 1, 0, 1.0f);
        return texture;
    }

    // Counted before the creation, so a failed one also uses up a number. The number goes into the
    // texture's name.
    createdCount += 1;
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(FormatString("TempBuffer %d %ix%i", createdCount, desc.width, desc.height).c_str());
    texture->SetRenderTextureDesc(desc);
    // Anisotropy 0, as a reused texture is given: otherwise a buffer's first use would sample
    // differently, and under forced anisotropic filtering the software rasterisers blur it even
    // at 1:1.
    texture->GetSettingsForWrite().m_Aniso = 0;
    texture->ApplyLoadedState(4);
    if ((desc.flags & kRTFlagDescriptorFromScript) == 0)
        RenderTexture::EnsureCreated(texture);
    // The descriptor is stored in its normalised form, so later requests are compared after the
    // same treatment.
    AddUsed(texture->GetInstanceID(), desc);
    texture->NotifySurfacesAcquiredFromPool(kPoolAcquireMask, 0, 1, 0, 1.0f);
    return texture;
}

RenderTexture* TempRenderTexturePool::GetTempBufferWithFlags(int32_t width, int32_t height, int32_t depthFormat,
    int32_t colorFormat, uint32_t flags, int32_t volumeDepth, int32_t readWrite, int32_t antiAliasing,
    int32_t memorylessMode)
{
    RenderTextureDescriptor desc;
    desc.width = width;
    desc.height = height;
    desc.depthFormat = depthFormat;
    desc.colorFormat = colorFormat;
    desc.volumeDepth = volumeDepth;
    desc.antiAliasing = antiAliasing;
    desc.memorylessMode = uint32_t(memorylessMode);
    // These are the caller's legacy bits, not RenderTextureFlags: 0x20 means a 2D array here but a
    // script descriptor there, which is why the bits are translated one by one. Cube wins when
    // both dimension bits are set, so 0x21 gives a cube.
    desc.dimension = (flags & 0x1) != 0 ? kRTDimensionCube : (flags & 0x20) != 0 ? kRTDimension2DArray : kRTDimension2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.flags = kRTFlagAutoGenerateMips | kRTFlagFlipProjectionInTexture;
    // Any value but 1 asks for sRGB; GetTempBuffer may still clear the bit.
    if (readWrite != 1)
        desc.flags |= kRTFlagSRGB;
    if ((flags & 0x10) != 0)
        desc.flags |= kRTFlagEnableRandomWrite;
    if ((flags & 0x2) != 0)
        desc.flags |= kRTFlagDescriptorFromScript;
    if ((flags & 0x4) != 0)
        desc.flags |= kRTFlagDepthSurfaceOption;
    return GetTempBuffer(desc);
}

RenderTexture* TempRenderTexturePool::GetTempBufferForEye(int32_t width, int32_t height, int32_t depthFormat,
    int32_t colorFormat, uint32_t flags, int32_t readWrite, int32_t antiAliasing, int32_t memorylessMode)
{
    // Volume depth is fixed at 1.
    return GetTempBufferWithFlags(width, height, depthFormat, colorFormat, flags, 1, readWrite, antiAliasing, memorylessMode);
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // A second release of the same texture lands in the error branch, because the first one took
    // its entry out of the used list.
    const auto used = FindUsed(texture->GetInstanceID());
    if (used == m_Used.end())
    {
        ReportLogEntry("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, __FILE__, __LINE__,
            kLogModeError, texture->GetInstanceID());
        return;
    }
    // The entry is copied to the waiting list before the erase, since the erase invalidates the
    // iterator it is read from. Appending keeps the list in order of return.
    m_Free.push_back(TempRenderTextureEntry {frameCounter, used->instanceID, used->desc});
    m_Used.erase(used);
    texture->NotifySurfacesReleasedToPool(false);
}

void TempRenderTexturePool::ReleaseUnused(int32_t maxAge)
{
    frameCounter += 1;
    for (size_t index = 0; index < m_Free.size();)
    {
        // With maxAge 2, a texture stamped at 10 survives the calls that bring the counter to 11
        // and 12 and is destroyed at 13. A negative age, from a counter set back, also destroys
        // it.
        const int32_t age = frameCounter - m_Free[index].releaseFrame;
        if (age >= 0 && age <= maxAge)
        {
            ++index;
            continue;
        }
        // The ID is copied and the entry erased before the destruction, so a
        // ForgetDestroyedTexture call made meanwhile finds nothing to remove and cannot shift the
        // elements under the index.
        const int32_t instanceID = m_Free[index].instanceID;
        m_Free.erase(m_Free.begin() + ptrdiff_t(index));
        if (Object* object = ResolvePooledTexture(instanceID))
            DestroyObjectInstance(object);
    }
}

void TempRenderTexturePool::ReleaseNotUsedThisFrame()
{
    for (size_t index = 0; index < m_Free.size();)
    {
        // The counter moves only in ReleaseUnused, so an equal stamp means the texture came back
        // after the last such call.
        if (m_Free[index].releaseFrame == frameCounter)
        {
            ++index;
            continue;
        }
        const int32_t instanceID = m_Free[index].instanceID;
        m_Free.erase(m_Free.begin() + ptrdiff_t(index));
        if (Object* object = ResolvePooledTexture(instanceID))
            DestroyObjectInstance(object);
    }
}

void TempRenderTexturePool::DestroyAll()
{
    // Both lists are swapped out before anything is destroyed, so a ForgetDestroyedTexture call
    // during the loop works on the members and leaves the vector being walked alone.
    std::vector<UsedEntry> used;
    used.swap(m_Used);
    for (const UsedEntry& entry : used)
        if (Object* object = ResolvePooledTexture(entry.instanceID))
            DestroyObjectInstance(object);
    std::vector<TempRenderTextureEntry> waiting;
    waiting.swap(m_Free);
    for (const TempRenderTextureEntry& entry : waiting)
        if (Object* object = ResolvePooledTexture(entry.instanceID))
            DestroyObjectInstance(object);
}

void TempRenderTexturePool::ForgetDestroyedTexture(int32_t instanceID)
{
    const auto used = FindUsed(instanceID);
    if (used != m_Used.end())
        m_Used.erase(used);
    // The waiting list is ordered by return, not by ID, so it is scanned whole; remove_if keeps
    // the order of the remaining entries.
    m_Free.erase(std::remove_if(m_Free.begin(), m_Free.end(),
                     [instanceID](const TempRenderTextureEntry& entry) { return entry.instanceID == instanceID; }),
        m_Free.end());
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_TempRenderTexturePool;
}

void CreateTempRenderTexturePool()
{
    if (s_TempRenderTexturePool == nullptr)
        s_TempRenderTexturePool = new TempRenderTexturePool();
}

void DestroyTempRenderTexturePool()
{
    delete s_TempRenderTexturePool;
    // Cleared so that GetTempRenderTexturePool returns null from here on and a later create call
    // makes a new pool.
    s_TempRenderTexturePool = nullptr;
}

int32_t GetActiveColorGamut()
{
    return 0;
}

void StereoRenderTexture::Allocate(const RenderTextureDescriptor& desc)
{
    if (allocated)
    {
        ReportLogEntry("StereoRenderTexture already allocated.", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    // Set only once a pool exists, so a call without one can be repeated. It stays set even when
    // the pool refuses the descriptor and the eyes are null; Release copes, since
    // ReleaseTempBuffer ignores null.
    allocated = true;
    eyes[0] = pool->GetTempBuffer(desc);
    // The first texture is already in the used list, so the same descriptor yields a different one
    // for the second eye.
    eyes[1] = desc.vrUsage == 1 ? pool->GetTempBuffer(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!allocated)
    {
        ReportLogEntry("Can't release a temp StereoRenderTexture that is not allocated.", 0, __FILE__, __LINE__,
            kLogModeError);
        return;
    }
    // Without a pool there is nothing to give back to, and the struct is still emptied below.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        pool->ReleaseTempBuffer(eyes[0]);
        if (eyes[1] != nullptr)
            pool->ReleaseTempBuffer(eyes[1]);
    }
    allocated = false;
    eyes[0] = eyes[1] = nullptr;
}
