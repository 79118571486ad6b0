/*
 * Holds what textures of every kind share: the device ID, sampler settings, streamed uploads and
 * the engine-wide limits on mip levels and anisotropy. The constructor asks the device for an ID,
 * uploads register it in a map that leads back to the object, and ReleaseBeforeDestroy ends any
 * pending upload before giving the ID back. Setters store a value and then call
 * PushSamplerSettings, which sends the complete sampler state to the device. Streamed pixels are
 * queued by QueueAsyncUpload and waited for by UploadFromStreamedData. Changes to the global
 * limits walk the live textures and either upload them again or only push their samplers.
 */
#include "Runtime/Rendering/Textures/Texture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Settings/QualitySetting.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/TransferOptions.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Texture, 27, &Texture::InitializeClass, nullptr, &Texture::CleanupClass)

namespace
{
using TextureIDMapType =
    std::map<TextureID, Texture*, std::less<TextureID>, stl_allocator<std::pair<const TextureID, Texture*>, kMemTexture>>;
TextureIDMapType* g_TextureIDMap = nullptr;

int32_t g_MasterTextureLimit = 0;
int32_t g_AnisotropicFilteringMode = 1;
int32_t g_ForcedMinimumAniso = 9;
int32_t g_GlobalMaximumAniso = 16;

// Prefers the device that is executing now and falls back to the general one. The result can be
// null, so callers test it before creating or freeing IDs.
GfxDevice* TextureResourcesDevice()
{
    if (GfxDevice* device = GetExecutingGfxDevice())
        return device;
    return GetGfxDeviceOrMainDevice();
}

bool TextureSideIsPowerOfTwo(int32_t value)
{
    // A power of two has a single set bit, which subtracting one clears: 8 & 7 is 0, while 6 & 5
    // is 4. Zero needs the first test, because 0 & -1 is also 0.
    return value > 0 && (value & (value - 1)) == 0;
}

// Every texture object; the reloads skip the procedural textures, whose module reloads them.
template<class Function>
void ForEachTexture(bool skipProcedural, Function&& function)
{
    // The list is complete before the first call and holds plain pointers, so the function passed
    // in must not destroy textures that are still to be visited.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Texture::GetClassTypeRecord(), objects);
    for (Object* object : objects)
    {
        const TypeRecord* type = object->GetTypeRecord();
        if (skipProcedural && type != nullptr && type->persistentTypeID == kProceduralTextureClassID)
            continue;
        function(*static_cast<Texture*>(object));
    }
}

// Procedural textures are unloaded before they are loaded again. The sprite refresh depends on
// neither flag, and each hook may be left unset.
void ReloadOtherModules(bool unload, bool load)
{
    const TextureReloadHooks& hooks = GetTextureReloadHooks();
    if (unload && hooks.reloadProceduralTextures != nullptr)
        hooks.reloadProceduralTextures(false);
    if (load && hooks.reloadProceduralTextures != nullptr)
        hooks.reloadProceduralTextures(true);
    if (hooks.refreshAllSprites != nullptr)
        hooks.refreshAllSprites();
}
} // namespace

void Texture::InitializeClass()
{
    if (g_TextureIDMap == nullptr)
    {
        void* memory = AllocateMemory(sizeof(TextureIDMapType), 16, kMemTexture);
        g_TextureIDMap = new (memory) TextureIDMapType();
    }
}

void Texture::CleanupClass()
{
    if (g_TextureIDMap == nullptr)
        return;
    // The map was built by placement new in memory from AllocateMemory, so it is destroyed by hand
    // and freed under the same label; delete would go to the wrong allocator.
    g_TextureIDMap->~TextureIDMapType();
    FreeMemory(g_TextureIDMap, kMemTexture);
    // Null makes later lookups and unregistrations do nothing, and lets InitializeClass build a
    // new map.
    g_TextureIDMap = nullptr;
}

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
    if (GfxDevice* device = TextureResourcesDevice())
        m_TextureID = device->CreateTextureID();
}

Texture::~Texture()
{
    // A queued request holds a raw pointer to this object, so none may outlive it. After
    // ReleaseBeforeDestroy the handle has already been cleared.
    ReleasePendingUpload();
}

namespace
{
int32_t CurrentUploadBufferMegabytes()
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    return quality != nullptr ? quality->GetCurrent().asyncUploadBufferSize : 4;
}
} // namespace

core::string Texture::GetNativeStreamPath() const
{
    return PathToAbsolutePath(m_StreamData.path);
}

// Ends the pending upload in the cheapest way that works: nothing if it is done, cancelling if the
// manager still can, otherwise blocking on the device. The member is cleared first and a local
// copy is used from then on, so every return leaves the texture without a pending request.
void Texture::ReleasePendingUpload()
{
    const AsyncUploadHandle handle = m_PendingUpload;
    m_PendingUpload = AsyncUploadHandle();
    if (handle.IsDone())
        return;
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager == nullptr || manager->CancelRequest(handle))
        return;
    // Past its read: the upload still goes to this texture's id, which is freed only afterwards.
    // The id is the texture's own: the request may finish at any moment, and its record then goes
    // back to the pool, where a loading thread can be filling it for another texture.
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForAsyncUpload(int32_t(m_TextureID), handle.request, int32_t(handle.sequenceNumber),
            CurrentUploadBufferMegabytes());
}

// The order matters: the upload that targets the ID ends first, then the map and the global shader
// sheet drop the ID, and only then does the device free it. Freed earlier, the ID could still be
// reached through one of them.
void Texture::ReleaseBeforeDestroy()
{
    ReleasePendingUpload();
    UnregisterTextureID(m_TextureID);
    // Without a global state no sheet can name the texture: none is made just to clear it.
    if (GlobalShaderState* state = FindGlobalShaderState(); state != nullptr && m_TextureID != 0)
        state->GetGlobalSheet().ClearTextureID(m_TextureID);
    if (GfxDevice* device = TextureResourcesDevice(); device != nullptr && m_TextureID != 0)
        device->FreeTextureID(m_TextureID);
    // Zero stands for having no ID, so a second call skips the sheet and the device.
    m_TextureID = 0;
}

void Texture::CheckConsistency()
{
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    // The comparison has to come before the base class stores the new name, or the two would
    // always match and the device would never hear of the change.
    if (m_TextureID != 0 && std::strcmp(GetName(), text) != 0)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->SetTextureName(m_TextureID, text);
    }
    NamedObject::SetName(text);
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Texture)

int32_t Texture::GetActiveSamplingColorSpace() const
{
    // The stored colour space counts only while the active one is 1; otherwise 0 is used whatever
    // the texture holds.
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::PushSamplerSettings()
{
    // One odd side is enough: 256 x 100 counts as not a power of two.
    const bool notPowerOfTwo = !TextureSideIsPowerOfTwo(GetPixelDataWidth()) || !TextureSideIsPowerOfTwo(GetPixelDataHeight());
    m_TextureSettings.Apply(m_TextureID, GetDimension(), HasMipMap(), GetActiveSamplingColorSpace(),
        GetShadowSamplingMode(), notPowerOfTwo);
}

bool Texture::ShouldStripImageData(uint32_t transferOptions) const
{
    return !IsReadable() && (transferOptions & kTransferBuiltinResourceFile) == 0;
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    // Stored before the push, which reads the member rather than taking the value as an argument.
    // The other setters follow the same order.
    m_TextureSettings.m_FilterMode = mode;
    PushSamplerSettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    PushSamplerSettings();
}

void Texture::SetMipMapBias(float bias)
{
    // An exact comparison, so even a tiny change is pushed. NaN equals nothing, itself included,
    // and is therefore pushed on every call.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    PushSamplerSettings();
}

void Texture::SetWrapModeU(int32_t mode)
{
    if (m_TextureSettings.m_WrapU == mode)
        return;
    m_TextureSettings.m_WrapU = mode;
    PushSamplerSettings();
}

void Texture::SetWrapModeV(int32_t mode)
{
    if (m_TextureSettings.m_WrapV == mode)
        return;
    m_TextureSettings.m_WrapV = mode;
    PushSamplerSettings();
}

void Texture::SetWrapModeW(int32_t mode)
{
    if (m_TextureSettings.m_WrapW == mode)
        return;
    m_TextureSettings.m_WrapW = mode;
    PushSamplerSettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& settings = m_TextureSettings;
    // Returns early only if all three axes already match, and otherwise sets them together so that
    // the device gets one push instead of three.
    if (settings.m_WrapU == mode && settings.m_WrapV == mode && settings.m_WrapW == mode)
        return;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = mode;
    PushSamplerSettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    PushSamplerSettings();
}

void Texture::SetStoredColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    PushSamplerSettings();
}

// The first registration of an ID wins: a later call with another texture leaves the old pointer
// in place. An ID must therefore be unregistered before it can lead to a different object.
void Texture::RegisterTextureID(TextureID id, Texture* texture)
{
    if (g_TextureIDMap == nullptr)
        InitializeClass();
    // try_emplace makes no node for an ID already registered, which every re-upload is.
    g_TextureIDMap->try_emplace(id, texture);
}

void Texture::UnregisterTextureID(TextureID id)
{
    if (g_TextureIDMap != nullptr)
        g_TextureIDMap->erase(id);
}

Texture* Texture::LookupByTextureID(TextureID id)
{
    if (g_TextureIDMap == nullptr)
        return nullptr;
    const auto found = g_TextureIDMap->find(id);
    return found != g_TextureIDMap->end() ? found->second : nullptr;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    if (limit == g_MasterTextureLimit)
        return;
    // Stored before the reload, so that uploads which ask for the limit get the new one. Without
    // reloadTextures, nothing already uploaded is touched.
    g_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    ForEachTexture(true, [](Texture& texture) {
        // A texture that cannot supply its pixels again keeps its device copy, since releasing it
        // would leave nothing to upload.
        if (!texture.HasReloadableData())
            return;
        texture.ReleaseDeviceTexture(false);
        texture.UploadPixelsToDevice();
    });
    ReloadOtherModules(true, true);
}

int32_t Texture::GetMasterTextureLimit()
{
    return g_MasterTextureLimit;
}

void Texture::ReloadAllTextures(bool unload, bool load, bool force)
{
    // With both flags set, each texture is released and uploaded before the next one is touched,
    // rather than all being released first.
    ForEachTexture(true, [unload, load, force](Texture& texture) {
        if (unload)
            texture.ReleaseDeviceTexture(force);
        if (load)
            texture.UploadPixelsToDevice();
    });
    ReloadOtherModules(unload, load);
}

void Texture::SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (mode == g_AnisotropicFilteringMode && !force)
        return;
    // With the starting limits of 9 and 16, mode 0 gives the range 1 to 1, mode 2 gives 9 to 16,
    // and any other mode gives 1 to 16.
    g_AnisotropicFilteringMode = mode;
    if (mode == 0)
        SetAnisoLimits(1, 1);
    else if (mode == 2)
        SetAnisoLimits(g_ForcedMinimumAniso, g_GlobalMaximumAniso);
    else
        SetAnisoLimits(1, g_GlobalMaximumAniso);
    // Procedural textures are included here, because only sampler state is sent and no pixels are
    // reloaded.
    ForEachTexture(false, [](Texture& texture) { texture.PushSamplerSettings(); });
}

int32_t Texture::GetAnisotropicFilteringMode()
{
    return g_AnisotropicFilteringMode;
}

void Texture::SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t globalMaximum)
{
    // -1 selects the built-in value: (-1, 12) becomes 9 and 12, which mode 2 then applies as they
    // are and mode 1 as 1 and 12.
    const int32_t minimum = forcedMinimum == -1 ? 9 : forcedMinimum;
    const int32_t maximum = globalMaximum == -1 ? 16 : globalMaximum;
    if (minimum == g_ForcedMinimumAniso && maximum == g_GlobalMaximumAniso)
        return;
    g_ForcedMinimumAniso = minimum;
    g_GlobalMaximumAniso = maximum;
    // The mode itself has not changed, so force is needed to get past the early return and apply
    // the new limits.
    SetAnisotropicFilteringMode(g_AnisotropicFilteringMode, true);
}

void Texture::GetGlobalAnisotropicFilteringLimits(int32_t& forcedMinimum, int32_t& globalMaximum)
{
    forcedMinimum = g_ForcedMinimumAniso;
    globalMaximum = g_GlobalMaximumAniso;
}

void Texture::QueueAsyncUpload(int32_t uploadFlags, int32_t argument)
{
    if (m_StreamData.path.empty())
        return;
    // The texture keeps a single handle, so an earlier request must be finished or cancelled
    // before the handle is replaced.
    ReleasePendingUpload();
    AsyncUploadManager* manager = GetAsyncUploadManager();
    AsyncUploadRequest* request = manager != nullptr ? manager->AcquireRequest() : nullptr;
    if (request == nullptr)
        return;
    request->textureID = m_TextureID;
    request->name.assign(GetName());
    request->width = GetWidth();
    request->height = GetHeight();
    request->uploadFlags = uploadFlags;
    request->mipBias = m_TextureSettings.m_MipBias;
    // The masks cut values to the bits kept for them: mip counts up to 255 and aniso levels up to
    // 63 pass unchanged, and higher bits are dropped.
    request->mipCount = static_cast<uint32_t>(GetMipmapCount()) & 0xFF;
    request->anisoLevel = static_cast<uint32_t>(m_TextureSettings.m_Aniso) & 0x3F;
    request->dimension = static_cast<uint32_t>(GetDimension()) & 0xF;
    request->usage = static_cast<uint32_t>(m_LightmapFormat) & 0xF;
    request->filterMode = static_cast<uint32_t>(m_TextureSettings.m_FilterMode) & 0x7;
    request->wrapU = static_cast<uint32_t>(m_TextureSettings.m_WrapU) & 0x3;
    request->wrapV = static_cast<uint32_t>(m_TextureSettings.m_WrapV) & 0x3;
    request->wrapW = static_cast<uint32_t>(m_TextureSettings.m_WrapW) & 0x3;
    request->colorSpace = static_cast<uint8_t>(GetActiveSamplingColorSpace() & 0x3);
    request->mipSkip = argument;
    request->texture = this;
    // Called after the common fields are set and before queueing, so the texture's own class can
    // add to them or replace them.
    FillAsyncUploadRequest(*request, argument);
    m_PendingUpload = manager->QueueRequest(request);
}

// False means only that the texture has no stream path. True means the streamed case was dealt
// with, even where no request exists and an error was logged, so it does not prove that pixels
// arrived.
bool Texture::UploadFromStreamedData()
{
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TextureID, this);
    if (m_PendingUpload.request == nullptr)
    {
        ReportFixedPlace("No texture data available. Please mark the texture readable or don't instantiate it.",
            kLogModeError, "", 0, GetInstanceID());
        return true;
    }
    if (m_PendingUpload.IsDone())
        return true;
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForAsyncUpload(int32_t(m_TextureID), m_PendingUpload.request, int32_t(m_PendingUpload.sequenceNumber),
            CurrentUploadBufferMegabytes());
    return true;
}

bool Texture::IsReloadableFromStoredFile() const
{
    if (!IsPersistent())
        return false;
    StoredObjectManager* manager = GetStoredObjectManager();
    return manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromStoredFile(bool pixelDataPresent, bool readable)
{
    if (pixelDataPresent || readable)
        return false;
    // Reading the object from disk can overwrite sampler settings changed at run time, so they are
    // kept aside, put back and pushed again.
    const GLTextureSettings kept = m_TextureSettings;
    if (IsPersistent())
    {
        if (StoredObjectManager* manager = GetStoredObjectManager())
            manager->ReloadFromDisk(*this);
    }
    m_TextureSettings = kept;
    PushSamplerSettings();
    // True tells that this path was taken; it is also returned when the texture is not persistent
    // and nothing was read.
    return true;
}

intptr_t Texture::GetNativeTexturePtr() const
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(m_TextureID) : 0;
}
