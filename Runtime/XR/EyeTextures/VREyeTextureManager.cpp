/*
 * Decides which eye textures a VR device and the renderer use, creates them, and moves the
 * finished images to the device and the window. SetParameters and SetRequest store the two sides'
 * wishes, CreateTextures builds the sets from them, and SelectFrameSet picks the set for each
 * frame; the getters, the copy and the window view work on that choice. When both sides agree,
 * rendering goes straight into the device sets. Otherwise there is one engine set to render into,
 * and CopyToDeviceTextures transfers it to the device set whose turn it is. ReleaseTextures must
 * run before the textures are created again.
 */
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

namespace
{
constexpr float kVREyeMinScale = 0.01f;
constexpr float kVREyeMaxScale = 10.0f;
// Layouts are single bits, so the supported layouts form a mask that can be combined with the
// requested one.
constexpr int32_t kVREyeLayoutPerEye = 1;
constexpr int32_t kVREyeLayoutDoubleWide = 2;
constexpr int32_t kVREyeLayoutArray = 4;
constexpr uint32_t kVREyeHideFlags = 61;
constexpr int32_t kVREyeTextureRecordEvent = 32;

// (device depth code, render-texture depth format), sorted by code.
struct VRDepthFormatEntry
{
    int32_t code;
    int32_t format;
};
// GetDepthFormat searches this table by halving, so a new entry must go in at its place in code
// order.
constexpr VRDepthFormatEntry kVRDepthFormatTable[] = {{0, 2}, {1, 2}, {2, 1}, {3, 0}};

// Rounds halves up and holds the result to 0..2147483647: 2.5 gives 3 and 0.16 gives 0. The
// negated test also sends NaN to 0, which keeps the cast defined.
int32_t VREyeRound(double value)
{
    const double rounded = std::floor(value + 0.5);
    if (!(rounded > 0.0))
        return 0;
    return rounded >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(rounded);
}

/// The 32-byte record native plug-ins receive for the eye texture of a set.
struct VREyeTextureRecord
{
    int32_t textureID;
    int32_t reserved4;
    int64_t reserved8;
    int32_t reserved16;
    int32_t layout;
    int32_t viewMode2;
    int32_t reserved28;
};
// Plug-ins read this record as raw memory, so a change in its size must stop the build.
static_assert(sizeof(VREyeTextureRecord) == 32);
} // namespace

// The zeroed structures stand for no textures and no request: null pointers, layout 0 and a set
// count of 0, which makes SelectFrameSet do nothing.
VREyeTextureManager::VREyeTextureManager() : m_DeviceSets(kMemVR)
{
    std::memset(&m_EngineSet, 0, sizeof(m_EngineSet));
    std::memset(&m_Request, 0, sizeof(m_Request));
}

// Destroys no eye textures itself; ReleaseTextures has to be called while the device still exists.
VREyeTextureManager::~VREyeTextureManager() = default;

// Textures that already exist are not changed; the values count from the next CreateTextures.
// Sample counts below 1 become 1.
void VREyeTextureManager::SetParameters(int32_t layout, bool linearColorSpace, int32_t samples)
{
    m_RequestedLayout = layout;
    m_LinearColorSpace = linearColorSpace;
    m_Samples = samples > 0 ? samples : 1;
}

// Copies the fields it needs, so the block can change or go away afterwards. Sizes, set count and
// colour format are brought into range here. The depth code is stored as it came, and
// GetDepthFormat deals with an unknown one.
void VREyeTextureManager::SetRequest(const VRDeviceCallbacks& block)
{
    m_Request.supportedLayouts = block.supportedLayouts;
    m_Request.width = block.eyeTextureWidth > 0 ? block.eyeTextureWidth : 0;
    m_Request.height = block.eyeTextureHeight > 0 ? block.eyeTextureHeight : 0;
    // The device names the number of sets it rotates through; a negative or absurd count from
    // device code is held to what the manager makes.
    const int32_t sets = block.eyeTextureSetCount;
    m_Request.setCount = sets < 0 ? 0 : (sets > kMaxDeviceSets ? kMaxDeviceSets : sets);
    m_Request.colorFormat = IsValidRenderTextureColorFormat(block.eyeTextureColorFormat) ? block.eyeTextureColorFormat : 0;
    m_Request.depthCode = block.eyeTextureDepthCode;
    m_Request.requestFlags = block.eyeTextureRequestFlags;
}

// Prefers what both sides share, then per-eye, then whatever the device supports. The result can
// hold several bits: supported 7 with requested 6 gives 6, and CreateSet then takes the first
// layout it tests for.
int32_t VREyeTextureManager::GetEffectiveLayout() const
{
    const int32_t common = m_Request.supportedLayouts & m_RequestedLayout;
    if (common != 0)
        return common;
    if ((m_Request.supportedLayouts & kVREyeLayoutPerEye) != 0)
        return kVREyeLayoutPerEye;
    return m_Request.supportedLayouts;
}

// Gives the size of one eye even for a double-wide layout; callers double the width themselves. A
// width of 1512 rounds up to 1536 for double-wide unless the request forbids it.
void VREyeTextureManager::GetEyeSize(bool deviceSet, int32_t layout, int32_t& width, int32_t& height) const
{
    const bool unscaled = deviceSet && (m_Request.requestFlags & kVREyeTextureDeviceUnscaled) != 0;
    // The product is formed in double, which holds 32-bit sizes exactly, whereas float would lose
    // single pixels above 16777216.
    const double scale = unscaled ? 1.0 : m_Scale;
    width = VREyeRound(static_cast<double>(m_Request.width) * scale);
    height = VREyeRound(static_cast<double>(m_Request.height) * scale);
    if ((layout & kVREyeLayoutDoubleWide) != 0 && (m_Request.requestFlags & kVREyeTextureNoDoubleWideRounding) == 0)
    {
        // The addition is done in 64 bits because a width close to the 32-bit limit would overflow
        // with 127 added.
        const int64_t rounded = (static_cast<int64_t>(width) + 127) / 128 * 128;
        width = rounded > 2147483647 ? 2147483647 : static_cast<int32_t>(rounded);
    }
}

// Binary search by device code. An unknown code is reported on each call and gives the 24-bit
// format, so creating several textures with a bad code repeats the message.
int32_t VREyeTextureManager::GetDepthFormat() const
{
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(sizeof(kVRDepthFormatTable) / sizeof(kVRDepthFormatTable[0])) - 1;
    while (low <= high)
    {
        const int32_t middle = (low + high) / 2;
        if (kVRDepthFormatTable[middle].code == m_Request.depthCode)
            return kVRDepthFormatTable[middle].format;
        if (kVRDepthFormatTable[middle].code < m_Request.depthCode)
            low = middle + 1;
        else
            high = middle - 1;
    }
    ReportError("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.");
    return kDepthFormat24;
}

// Returns the estimated bytes, or 0 when the texture cannot be made: an empty size, or one the
// device refuses. Without a device the size check is skipped. The sample count is at least 1, so
// the multiplication cannot turn a usable size into 0.
uint64_t VREyeTextureManager::CheckMemory(const RenderTexture& texture, float scale) const
{
    const RenderTextureDescriptor& desc = texture.GetDescriptor();
    const int32_t width = static_cast<int32_t>(static_cast<float>(desc.width) * scale);
    const int32_t height = static_cast<int32_t>(static_cast<float>(desc.height) * scale);
    if (width <= 0 || height <= 0)
        return 0;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->CheckRenderTextureSize(width, height))
        return 0;
    const uint64_t bytes = ComputeRenderTextureMemorySize(width, height, desc.volumeDepth, desc.colorFormat,
        desc.depthFormat, desc.dimension, (desc.flags & kRTFlagUseMipMap) != 0);
    return bytes * static_cast<uint64_t>(m_Samples);
}

// Makes one texture and stores it in the set's given slot. A width or height of 0 means the size
// cannot be made: the texture is then set up with 1 in its place, is not created on the device,
// and the call returns false.
bool VREyeTextureManager::CreateEyeTexture(VREyeTextureSet& set, int32_t eye, bool deviceSet, int32_t vrUsage,
    int32_t width, int32_t height, int32_t samples, bool sRGB, bool array, const char* name)
{
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    if (texture == nullptr)
        return false;
    texture->Reset();
    texture->SetWidth(width > 0 ? width : 1);
    texture->SetHeight(height > 0 ? height : 1);
    texture->SetColorFormat(m_Request.colorFormat);
    // The look-up runs (and reports a bad code) even where the texture gets no depth buffer: device
    // textures that only receive copies.
    const int32_t depthFormat = GetDepthFormat();
    // In separate mode just the engine textures are rendered into, so they alone get depth. This
    // relies on CreateTextures setting the mode before it makes any set.
    texture->SetDepthFormat(deviceSet && m_SeparateDeviceTextures ? kDepthFormatNone : depthFormat);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(samples);
    texture->SetHideFlags(kVREyeHideFlags);
    texture->SetVRUsage(vrUsage);
    texture->SetEyeTexture(true);
    texture->SetAllocateWithVRDevice(deviceSet);
    texture->SetFlagBit(kRTFlagFlipProjectionInTexture, (m_Request.requestFlags & kVREyeTextureFlipped) == 0);
    texture->SetAutoGenerateMips(false);
    if (array)
    {
        texture->SetDimension(kRTDimension2DArray);
        texture->SetVolumeDepth(2);
    }
    texture->SetName(name);
    // Stored before the checks below, so that ReleaseTextures finds and destroys the texture even
    // when creation fails.
    set.textures[eye] = texture;
    // The texture already has its scaled size: it is checked as it is, not scaled a second time.
    if (width <= 0 || height <= 0 || CheckMemory(*texture, 1.0f) == 0)
        return false;
    return texture->Create();
}

// Makes the textures of one set for a single layout. If several bits are set, per-eye wins over
// double-wide and double-wide over array, so 6 gives double-wide. Textures that hold both eyes get
// VR usage 2 and sit in slot 0; per-eye textures get usage 1. The name carries the side and the
// set's index.
bool VREyeTextureManager::CreateSet(int32_t layout, bool deviceSet, int32_t samples, int32_t index,
    VREyeTextureSet& set, bool sRGB)
{
    const char* prefix = deviceSet ? "Device" : "Quelt";
    int32_t width = 0;
    int32_t height = 0;
    if ((layout & kVREyeLayoutPerEye) != 0)
    {
        set.layout = kVREyeLayoutPerEye;
        GetEyeSize(deviceSet, set.layout, width, height);
        // If the left texture fails, the right one is not tried and its slot stays null.
        return CreateEyeTexture(set, 0, deviceSet, 1, width, height, samples, sRGB, false,
                   FormatString("RT%sEyeTexture%s%d", prefix, "Left", index).c_str()) &&
               CreateEyeTexture(set, 1, deviceSet, 1, width, height, samples, sRGB, false,
                   FormatString("RT%sEyeTexture%s%d", prefix, "Right", index).c_str());
    }
    if ((layout & kVREyeLayoutDoubleWide) != 0)
    {
        set.layout = kVREyeLayoutDoubleWide;
        GetEyeSize(deviceSet, set.layout, width, height);
        // Doubled in 64 bits. A result beyond 32 bits is passed as width 0, which CreateEyeTexture
        // refuses, instead of wrapping to a negative number.
        const int64_t doubled = static_cast<int64_t>(width) * 2;
        return CreateEyeTexture(set, 0, deviceSet, 2, doubled > 2147483647 ? 0 : static_cast<int32_t>(doubled), height,
            samples, sRGB, false, FormatString("RT%sEyeTextureDoubleWide%d", prefix, index).c_str());
    }
    if ((layout & kVREyeLayoutArray) != 0)
    {
        set.layout = kVREyeLayoutArray;
        GetEyeSize(deviceSet, set.layout, width, height);
        return CreateEyeTexture(set, 0, deviceSet, 2, width, height, samples, sRGB, true,
            FormatString("RT%sEyeTextureArray%d", prefix, index).c_str());
    }
    // A layout without a known bit gives a set without textures and counts as success. Layout 0
    // later tells the copy and the window view that there is nothing to draw.
    set.layout = 0;
    return true;
}

// The engine side has one set, the device side as many as requested. Clearing the list drops the
// pointers without destroying the textures, so they must have been released before. After a
// failure the sets made so far stay in place for ReleaseTextures.
bool VREyeTextureManager::CreateAllSets(int32_t layout, bool deviceSet, int32_t samples)
{
    if (!deviceSet)
        return CreateSet(layout, false, samples, 0, m_EngineSet, m_LinearColorSpace);
    // Each new set starts from this zeroed one, so slots that its layout does not fill hold null
    // textures and null native surfaces.
    VREyeTextureSet empty;
    std::memset(&empty, 0, sizeof(empty));
    m_DeviceSets.clear();
    if (!m_DeviceSets.resize_initialized(static_cast<size_t>(m_Request.setCount), empty))
        return false;
    // The device can decline sRGB for its own textures; the engine set follows the colour space
    // alone.
    const bool sRGB = m_LinearColorSpace && (m_Request.requestFlags & kVREyeTextureDeviceNotSRGB) == 0;
    for (int32_t index = 0; index < m_Request.setCount; ++index)
        if (!CreateSet(layout, true, samples, index, m_DeviceSets[index], sRGB))
            return false;
    return true;
}

// Clears textures that exist on the device and skips the others, so it can also run after a
// creation that failed halfway. The active target is restored at the end because clearing has to
// bind each texture.
void VREyeTextureManager::ClearCreatedTextures()
{
    RenderTexture* previous = RenderTexture::GetActive();
    // An array is cleared slice by slice: its depth buffer may be a single plane, which cannot be
    // bound with all the slices at once.
    const auto clear = [](RenderTexture* texture) {
        if (texture == nullptr || !texture->IsCreated())
            return;
        const int32_t slices = texture->GetDimension() == kRTDimension2DArray ? texture->GetVolumeDepth() : 1;
        for (int32_t slice = 0; slice < slices; ++slice)
        {
            RenderTexture::SetActive(texture, 0, -1, slice);
            GraphicsClear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, GetGlobalShaderState(), 1.0f);
        }
    };
    for (VREyeTextureSet& set : m_DeviceSets)
        for (RenderTexture* texture : set.textures)
            clear(texture);
    for (RenderTexture* texture : m_EngineSet.textures)
        clear(texture);
    RenderTexture::SetActive(previous);
}

// Returns false when any texture could not be made, but those already made remain and must still
// be released. No set is selected here; SelectFrameSet has to follow before GetEyeTexture can
// return one of the new textures.
bool VREyeTextureManager::CreateTextures(float scale)
{
    // The first test is negated so that NaN ends up at the lower limit too.
    m_Scale = !(scale >= kVREyeMinScale) ? kVREyeMinScale : (scale > kVREyeMaxScale ? kVREyeMaxScale : scale);
    const int32_t effective = GetEffectiveLayout();
    const bool unscaledDevice = (m_Request.requestFlags & kVREyeTextureDeviceUnscaled) != 0;
    bool created;
    // Rendering goes straight into the device textures when the layouts agree, separate textures
    // were not asked for, and the device set would have the size that is rendered. At scale 1.5
    // with the unscaled flag the sizes differ, so the separate path is taken even for equal
    // layouts.
    if (effective == m_RequestedLayout && (m_Request.requestFlags & kVREyeTextureSeparateDeviceTextures) == 0 &&
        (std::fabs(m_Scale - 1.0f) <= 1e-6f || !unscaledDevice))
    {
        // The mode is set before any set is made because CreateEyeTexture reads it to decide on
        // the depth buffer.
        m_SeparateDeviceTextures = false;
        created = CreateAllSets(effective, true, m_Samples);
    }
    else
    {
        m_SeparateDeviceTextures = true;
        // The device textures only receive finished images and get one sample, while the engine
        // set gets the requested count. If the device sets fail, the engine set is not attempted.
        created = CreateAllSets(effective, true, 1) && CreateAllSets(m_RequestedLayout, false, m_Samples);
    }
    ClearCreatedTextures();
    return created;
}

// Returns whether at least one texture was destroyed. Pointers are nulled as they go, so a second
// call returns false.
bool VREyeTextureManager::ReleaseTextures()
{
    bool released = false;
    const auto release = [&released](VREyeTextureSet& set) {
        for (RenderTexture*& texture : set.textures)
        {
            if (texture == nullptr)
                continue;
            // The texture may be the active target, so the target is reset before the texture is
            // destroyed.
            RenderTexture::SetActive(nullptr);
            DestroyObjectInstance(texture);
            texture = nullptr;
            released = true;
        }
        // The native slots stay until the manager goes: with a threaded device the surfaces are
        // destroyed after this returns, and the device is asked which of them it made.
    };
    release(m_EngineSet);
    for (VREyeTextureSet& set : m_DeviceSets)
        release(set);
    // Both point at sets whose textures are now gone. As null they make GetEyeTexture, the copy
    // and the window view return early.
    m_CurrentSet = nullptr;
    m_CurrentDeviceSet = nullptr;
    // The distortion meshes' device buffers go with the textures, while the device still exists.
    m_Distortion.Release();
    return released;
}

// Rotates through the device sets by frame number: with three sets, frame 7 uses set 1. In
// separate mode the engine set stays the one to render into and just the copy target rotates.
// Without sets the previous choice is left as it was.
void VREyeTextureManager::SelectFrameSet(uint32_t frameCounter)
{
    if (m_Request.setCount == 0 || m_DeviceSets.empty())
        return;
    VREyeTextureSet& deviceSet = m_DeviceSets[frameCounter % m_DeviceSets.size()];
    if (m_SeparateDeviceTextures)
    {
        m_CurrentSet = &m_EngineSet;
        m_CurrentDeviceSet = &deviceSet;
    }
    else
    {
        m_CurrentSet = &deviceSet;
        m_CurrentDeviceSet = nullptr;
    }
}

// Double-wide and array sets keep both eyes in slot 0, so the eye number does not matter for them.
// For per-eye sets any number other than 1 means the left eye.
RenderTexture* VREyeTextureManager::GetEyeTexture(int32_t eye) const
{
    if (m_CurrentSet == nullptr)
        return nullptr;
    if (m_CurrentSet->layout == kVREyeLayoutDoubleWide || m_CurrentSet->layout == kVREyeLayoutArray)
        return m_CurrentSet->textures[0];
    return m_CurrentSet->textures[eye == 1 ? 1 : 0];
}

// Describes a texture of the requested layout at the current scale without creating one. The size
// is taken as for the engine set, so the device's unscaled flag has no effect on it.
RenderTextureDescriptor VREyeTextureManager::GetEyeTextureDesc() const
{
    RenderTextureDescriptor desc;
    int32_t width = 0;
    int32_t height = 0;
    GetEyeSize(false, m_RequestedLayout, width, height);
    desc.width = m_RequestedLayout == kVREyeLayoutDoubleWide ? width * 2 : width;
    desc.height = height;
    // Stays 1 whatever sample count was set; the count is applied when the manager's own textures
    // are created.
    desc.antiAliasing = 1;
    desc.volumeDepth = m_RequestedLayout == kVREyeLayoutArray ? 2 : 1;
    desc.colorFormat = m_Request.colorFormat;
    desc.depthFormat = GetDepthFormat();
    desc.dimension = m_RequestedLayout == kVREyeLayoutArray ? kRTDimension2DArray : kRTDimension2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = m_RequestedLayout == kVREyeLayoutPerEye
        ? 1
        : (m_RequestedLayout == kVREyeLayoutDoubleWide || m_RequestedLayout == kVREyeLayoutArray ? 2 : 0);
    desc.flags = (m_Request.requestFlags & kVREyeTextureFlipped) != 0 ? kRTFlagEyeTexture
                                                                      : (kRTFlagEyeTexture | kRTFlagFlipProjectionInTexture);
    if (m_LinearColorSpace)
        desc.flags |= kRTFlagSRGB;
    desc.memorylessMode = 0;
    return desc;
}

// Links a native surface to the device texture with this ID and reports its eye, set index and
// layout. The outputs are written only on success. A refusal noted for an earlier surface in the
// slot is cleared, since it does not apply to the new one.
bool VREyeTextureManager::AssignNativeSurface(uint32_t textureID, const void* surface, int32_t& eye, int32_t& setIndex,
    int32_t& layout)
{
    if (textureID == 0 || surface == nullptr)
        return false;
    for (size_t index = 0; index < m_DeviceSets.size(); ++index)
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            const RenderTexture* texture = m_DeviceSets[index].textures[slot];
            if (texture == nullptr || texture->GetTextureID() != textureID)
                continue;
            m_DeviceSets[index].nativeSurfaces[slot] = surface;
            m_DeviceSets[index].nativeRefused[slot] = false;
            eye = slot;
            setIndex = static_cast<int32_t>(index);
            layout = m_DeviceSets[index].layout;
            return true;
        }
    return false;
}

// The null check matters: slots without a surface hold null, so a null argument would otherwise
// match the first empty slot.
bool VREyeTextureManager::FindNativeSurface(const void* surface, int32_t& eye, int32_t& setIndex) const
{
    if (surface == nullptr)
        return false;
    for (size_t index = 0; index < m_DeviceSets.size(); ++index)
        for (int32_t slot = 0; slot < 2; ++slot)
            if (m_DeviceSets[index].nativeSurfaces[slot] == surface)
            {
                eye = slot;
                setIndex = static_cast<int32_t>(index);
                return true;
            }
    return false;
}

// The refusal goes together with the surface, so the slot starts fresh for the next one. An
// unknown surface is ignored.
void VREyeTextureManager::ForgetNativeSurface(const void* surface)
{
    int32_t eye = 0;
    int32_t setIndex = 0;
    if (FindNativeSurface(surface, eye, setIndex))
    {
        m_DeviceSets[static_cast<size_t>(setIndex)].nativeSurfaces[eye] = nullptr;
        m_DeviceSets[static_cast<size_t>(setIndex)].nativeRefused[eye] = false;
    }
}

void VREyeTextureManager::MarkNativeSurfaceRefused(const void* surface)
{
    int32_t eye = 0;
    int32_t setIndex = 0;
    if (FindNativeSurface(surface, eye, setIndex))
        m_DeviceSets[static_cast<size_t>(setIndex)].nativeRefused[eye] = true;
}

// A surface that belongs to no slot counts as not refused.
bool VREyeTextureManager::IsNativeSurfaceRefused(const void* surface) const
{
    int32_t eye = 0;
    int32_t setIndex = 0;
    return FindNativeSurface(surface, eye, setIndex) && m_DeviceSets[static_cast<size_t>(setIndex)].nativeRefused[eye];
}

bool VREyeTextureManager::HasNativeSurfaces() const
{
    for (const VREyeTextureSet& set : m_DeviceSets)
        if (set.nativeSurfaces[0] != nullptr || set.nativeSurfaces[1] != nullptr)
            return true;
    return false;
}

// Moves the engine set's image into the device set chosen by SelectFrameSet. When rendering went
// straight into the device textures there is no current device set and nothing happens. Equal
// sizes of the same kind are copied directly; the remaining cases are handled by layout further
// down.
void VREyeTextureManager::CopyToDeviceTextures()
{
    const VREyeTextureSet* engine = m_CurrentSet;
    const VREyeTextureSet* device = m_CurrentDeviceSet;
    if (device == nullptr)
        return;
    const int32_t d = device->layout;
    // Plug-ins are told about the device texture before the copy, and also when the checks below
    // then find nothing to copy.
    if (InvokePluginEventCallbacks(kVREyeTextureRecordEvent, 1))
    {
        VREyeTextureRecord record = {};
        const RenderTexture* target = (d == kVREyeLayoutDoubleWide || d == kVREyeLayoutArray) ? device->textures[0]
                                                                                              : device->textures[1];
        record.textureID = target != nullptr ? static_cast<int32_t>(target->GetTextureID()) : 0;
        record.layout = d;
        IssuePluginRenderingEvents(&record);
    }
    if (!m_SeparateDeviceTextures || d == 0 || engine == nullptr || engine->textures[0] == nullptr ||
        device->textures[0] == nullptr)
        return;
    const int32_t e = engine->layout;
    RenderTexture* source = engine->textures[0];
    RenderTexture* target = device->textures[0];
    const int32_t width = source->GetWidth();
    const int32_t height = source->GetHeight();
    // Per-eye and array count as the same kind, because in both an image covers one eye. Only
    // double-wide, with two eyes in one image, has to match double-wide.
    const bool sameKind = (e == kVREyeLayoutDoubleWide) == (d == kVREyeLayoutDoubleWide);
    if (sameKind && width == target->GetWidth() && height == target->GetHeight())
    {
        if (e == kVREyeLayoutDoubleWide)
        {
            CopyTextureRegion(source, 0, 0, 0, 0, width, height, target, 0, 0, 0, 0);
            return;
        }
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            Texture* from = e == kVREyeLayoutArray ? static_cast<Texture*>(source) : engine->textures[eye];
            Texture* to = d == kVREyeLayoutArray ? static_cast<Texture*>(target) : device->textures[eye];
            if (from == nullptr || to == nullptr)
                continue;
            // An array side is addressed by slice and a per-eye side by texture. From an array to
            // per-eye textures, eye 1 goes from slice 1 of the source into slice 0 of the second
            // texture.
            CopyTextureRegion(from, e == kVREyeLayoutArray ? eye : 0, 0, 0, 0, width, height, to,
                d == kVREyeLayoutArray ? eye : 0, 0, 0, 0);
        }
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const Rectf whole(0.0f, 0.0f, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()));
    if (d == kVREyeLayoutArray && e == kVREyeLayoutDoubleWide)
    {
        // The double-wide image's halves into the two slices.
        const int32_t half = width / 2;
        CopyTextureRegion(source, 0, 0, 0, 0, half, height, target, 0, 0, 0, 0);
        CopyTextureRegion(source, 0, 0, half, 0, half, height, target, 1, 0, 0, 0);
    }
    else if (e == kVREyeLayoutDoubleWide && d == kVREyeLayoutDoubleWide)
    {
        // Another size: the whole image scaled into the device's (its halves stay the eyes).
        DrawTexturedQuad(source, 0, Rectf(0.0f, 0.0f, w, h), target, whole);
    }
    else if (e == kVREyeLayoutDoubleWide)
    {
        // Each half of the source fills a whole per-eye texture and is scaled to its size. All
        // per-eye targets of a set are made in one size, so the rectangle of the first serves
        // both.
        DrawTexturedQuad(source, 0, Rectf(0.0f, 0.0f, w * 0.5f, h), device->textures[0], whole);
        if (device->textures[1] != nullptr)
            DrawTexturedQuad(source, 0, Rectf(w * 0.5f, 0.0f, w * 0.5f, h), device->textures[1], whole);
    }
    else if (d == kVREyeLayoutDoubleWide)
    {
        // Per-eye textures or an array's slices side by side into the double-wide texture.
        const Rectf leftHalf(0.0f, 0.0f, whole.width * 0.5f, whole.height);
        // For a 3072 wide target the right eye starts at x = 1536.
        const Rectf rightHalf(whole.width * 0.5f, 0.0f, whole.width * 0.5f, whole.height);
        if (e == kVREyeLayoutArray)
        {
            DrawTexturedQuad(source, 0, Rectf(0.0f, 0.0f, w, h), target, leftHalf);
            DrawTexturedQuad(source, 1, Rectf(0.0f, 0.0f, w, h), target, rightHalf);
        }
        else if (engine->textures[1] != nullptr)
        {
            DrawTexturedQuad(engine->textures[0], 0, Rectf(0.0f, 0.0f, w, h), target, leftHalf);
            DrawTexturedQuad(engine->textures[1], 0, Rectf(0.0f, 0.0f, w, h), target, rightHalf);
        }
    }
    else if (e == kVREyeLayoutArray && d == kVREyeLayoutArray)
    {
        // The target is an array too, so DrawTexturedQuad uses the slice number for both reading
        // and writing.
        for (int32_t slice = 0; slice < 2; ++slice)
            DrawTexturedQuad(source, slice, Rectf(0.0f, 0.0f, w, h), target, whole);
    }
}

// Makes the two aspects equal by shrinking one side about its centre. Mode 1 shrinks the
// destination so the whole source shows; other modes crop the source. For 1512 x 1680 into 800 x
// 400 the ratio is 0.9 / 2 = 0.45: mode 1 narrows the destination to 360 at x = 220, and mode 0
// shortens the source to 756 at y = 462.
void VREyeTextureManager::FitRects(int32_t mode, Rectf& source, Rectf& destination)
{
    // The negated comparisons also catch NaN. Together with the ratio check below they leave both
    // rectangles alone whenever a division would give no usable aspect.
    if (!(source.height > 0.0f) || !(destination.height > 0.0f) || !(destination.width > 0.0f))
        return;
    const float ratio = (source.width / source.height) / (destination.width / destination.height);
    if (!(ratio > 0.0f) || !std::isfinite(ratio))
        return;
    Rectf& shrunk = mode == 1 ? destination : source;
    // The centre is taken before the size changes, because the position is worked out from it
    // afterwards.
    const float centreX = shrunk.x + shrunk.width * 0.5f;
    const float centreY = shrunk.y + shrunk.height * 0.5f;
    if (mode == 1)
    {
        if (ratio > 1.0f)
            shrunk.height /= ratio;
        else
            shrunk.width *= ratio;
    }
    else
    {
        if (ratio > 1.0f)
            shrunk.width /= ratio;
        else
            shrunk.height *= ratio;
    }
    shrunk.x = centreX - shrunk.width * 0.5f;
    shrunk.y = centreY - shrunk.height * 0.5f;
}

// Draws a rectangle of one texture, given in pixels, into a pixel rectangle of the destination; a
// null destination is the window. Since the source is sampled by scale and offset, differing sizes
// are stretched.
void VREyeTextureManager::DrawTexturedQuad(RenderTexture* texture, int32_t slice, const Rectf& source,
    RenderTexture* destination, const Rectf& target) const
{
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return;
    const float width = static_cast<float>(texture->GetWidth());
    const float height = static_cast<float>(texture->GetHeight());
    // Turns pixels into fractions of the texture. The right half of a 3072 wide texture gives
    // scale.x = 0.5 and offset.x = 0.5.
    Vector2f scale(source.width / width, source.height / height);
    Vector2f offset(source.x / width, source.y / height);
    if ((m_Request.requestFlags & kVREyeTextureFlipped) != 0)
    {
        // Flips the image by reading from the far edge backwards: offset 0 and scale 1 become
        // offset 1 and scale -1. The offset must be moved before the sign of the scale changes.
        offset.y += scale.y;
        scale.y = -scale.y;
    }
    // The slice names the source's layer; a target has one only when it is an array as well (the
    // window has none: binding it with a layer makes a framebuffer without storage).
    const int32_t targetSlice = destination != nullptr && destination->GetDimension() == kRTDimension2DArray ? slice : 0;
    // The target is bound before the viewport is set, because making it active sets a viewport
    // covering all of it.
    RenderTexture::SetActive(destination, 0, -1, targetSlice);
    RectInt viewport;
    viewport.x = static_cast<int32_t>(std::floor(target.x + 0.5f));
    viewport.y = static_cast<int32_t>(std::floor(target.y + 0.5f));
    viewport.width = static_cast<int32_t>(std::floor(target.width + 0.5f));
    viewport.height = static_cast<int32_t>(std::floor(target.height + 0.5f));
    device->SetViewport(viewport);
    // An array source needs a material that picks the slice through a property. The flag to keep
    // the viewport preserves the rectangle set above. Without the material nothing is drawn,
    // although the target is already bound.
    if (texture->GetDimension() == kRTDimension2DArray)
    {
        Material* material = GetBlitMaterial(kBlitMaterialTexArraySlice);
        if (material == nullptr)
            return;
        material->SetFloat(PropertyNameToId("_ArraySliceIndex"), static_cast<float>(slice));
        BlitMaterial(GetGlobalShaderState(), texture, destination, targetSlice, *material, -1,
            kBlitFlagBindMainTexture | kBlitFlagKeepViewport, -1, scale, offset);
        return;
    }
    Blit(GetGlobalShaderState(), texture, destination, 0, scale, offset, true);
}

// Shows the current set in the window according to the device's view mode. The left and right
// rectangles are fractions of the eye texture, so (0, 0, 1, 1) is all of it. SelectFrameSet must
// have chosen a set, and the set's first texture must exist.
void VREyeTextureManager::DrawEyesToWindow(const VRDeviceCallbacks& block, const Rectf& left, const Rectf& right)
{
    const VREyeTextureSet* set = m_CurrentSet;
    if (set == nullptr || set->layout == 0 || set->textures[0] == nullptr)
        return;
    // Plug-ins get their record before the window is drawn and even when the window turns out to
    // have no area.
    if (InvokePluginEventCallbacks(kVREyeTextureRecordEvent, 1))
    {
        VREyeTextureRecord record = {};
        const RenderTexture* texture =
            (set->layout == kVREyeLayoutDoubleWide || set->layout == kVREyeLayoutArray) ? set->textures[0] : set->textures[1];
        record.textureID = texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : 0;
        record.layout = set->layout;
        record.viewMode2 = block.deviceViewMode == 2 ? 1 : 0;
        IssuePluginRenderingEvents(&record);
    }
    // Rects are drawn in the eye texture's own pixels: the textures may be scaled.
    RenderTexture* first = set->textures[0];
    const float sourceWidth = static_cast<float>(first->GetWidth());
    const float sourceHeight = static_cast<float>(first->GetHeight());
    const float windowWidth = static_cast<float>(GetFrameScreenServices().GetScreenWidth());
    const float windowHeight = static_cast<float>(GetFrameScreenServices().GetScreenHeight());
    // A window without area would leave nothing to draw into and no aspect to fit, so it ends
    // here.
    if (!(windowWidth > 0.0f) || !(windowHeight > 0.0f))
        return;
    const int32_t fitMode = block.deviceViewFit != 0 ? 1 : 0;
    const auto toPixels = [sourceWidth, sourceHeight](const Rectf& rect) {
        return Rectf(rect.x * sourceWidth, rect.y * sourceHeight, rect.width * sourceWidth, rect.height * sourceHeight);
    };
    // The right eye: the same double-wide texture, the per-eye set's second texture, or slice 1.
    RenderTexture* rightTexture = set->layout == kVREyeLayoutPerEye ? set->textures[1] : first;
    const int32_t rightSlice = set->layout == kVREyeLayoutArray ? 1 : 0;
    // The target is passed by value because FitRects may shrink it, and the source rectangle is
    // computed anew for each eye for the same reason.
    const auto draw = [&](RenderTexture* texture, int32_t slice, const Rectf& rect, Rectf target) {
        Rectf source = toPixels(rect);
        FitRects(fitMode, source, target);
        DrawTexturedQuad(texture, slice, source, nullptr, target);
    };
    // Mode 3 puts the eyes side by side, 4 is the distortion view and 1 shows the left eye. Any
    // other value, 0 and unknown codes included, shows the right eye.
    switch (block.deviceViewMode)
    {
        case 3:
            draw(first, 0, left, Rectf(0.0f, 0.0f, windowWidth * 0.5f, windowHeight));
            draw(rightTexture, rightSlice, right, Rectf(windowWidth * 0.5f, 0.0f, windowWidth * 0.5f, windowHeight));
            break;
        case 4:
            // The lens-distortion view: a black window, then each eye through its mesh.
            RenderTexture::SetActive(nullptr);
            if (GfxDevice* device = GetGfxDevice())
                device->Clear(kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil,
                    ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
            // Has to come before the draw, which needs the material and the meshes made here and
            // quietly skips what does not exist.
            m_Distortion.UpdateMeshes(block);
            m_Distortion.Draw(set->textures[0], set->textures[1], nullptr);
            break;
        case 1:
            draw(first, 0, left, Rectf(0.0f, 0.0f, windowWidth, windowHeight));
            break;
        default:
            draw(rightTexture, rightSlice, right, Rectf(0.0f, 0.0f, windowWidth, windowHeight));
            break;
    }
}
