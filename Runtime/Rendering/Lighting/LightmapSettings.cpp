/*
 * Keeps a scene's lightmap list and turns it into the texture table that render code reads. The
 * list holds instance IDs; RebuildLightmapTextureTable resolves them to device texture IDs and
 * writes those into the shared record. Changes to that record go through EnsureUniqueSharedData,
 * which clones it while somebody else holds a reference, so a reader's copy stays as it was.
 * SetLightmaps and ApplyLoadedState end in a rebuild because both replace the list, while a mode
 * change writes a single field. Decode values are computed on request, from the first lightmap or
 * from the GI runtime.
 */
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LightmapSettings, 157)

namespace
{
constexpr int kLightmapLinearColorSpace = 1;
constexpr int kLightmapGammaColorSpace = 0;
// 1 / 2.2: the GI outputs are linear, shaders in gamma space raise them by it.
constexpr float kRealtimeGammaExponent = 0.45454547f;
// Without half-float outputs the GI runtime encodes its range in 8 bits, five times over.
constexpr float kRealtimeEncodedRange = 5.0f;

const Texture2D* ResolveLightmapTexture(int32_t instanceID)
{
    Object* object = ResolveInstanceID(instanceID);
    // An instance ID can name an object of another class, so the type is checked before the
    // downcast; a mismatch reads as no texture.
    if (object == nullptr || !object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()))
        return nullptr;
    return static_cast<const Texture2D*>(object);
}
} // namespace

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Lightmaps(label), m_LightmapSceneRanges(label)
{
    m_SharedData = SharedLightmapData::Create(kMemDefault);
}

LightmapSettings::~LightmapSettings()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_UseShadowmask = true;
    m_GISettings = GISettings();
}

void LightmapSettings::ApplyLoadedState(int32_t mode)
{
    LevelGameManager::ApplyLoadedState(mode);
    // The table is not part of the stored form, so it has to be built from the instance IDs once
    // they are loaded.
    RebuildLightmapTextureTable();
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbesInstanceID = probes != nullptr ? probes->GetInstanceID() : 0;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* object = ResolveInstanceID(m_LightProbesInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(*LightProbes::GetClassTypeRecord()))
        return nullptr;
    return static_cast<LightProbes*>(object);
}

bool LightmapSettings::HasLightProbesWithData() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->HasData();
}

bool LightmapSettings::HasLightProbesTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedronCount() > 0;
}

void LightmapSettings::SetLightmaps(const LightmapData* entries, int32_t count)
{
    // `entries` must not point into m_Lightmaps, which is emptied before the copy.
    m_Lightmaps.clear();
    for (int32_t i = 0; i < count; ++i)
        m_Lightmaps.push_back(entries[i]);
    // The ranges index into the list just replaced; kept, they would assign a scene entries that
    // are not its own.
    m_LightmapSceneRanges.clear();
    RebuildLightmapTextureTable();
}

int32_t LightmapSettings::GetLightmapsMode() const
{
    return m_SharedData != nullptr ? m_SharedData->m_LightmapsMode : kDefaultLightmapsMode;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    EnsureUniqueSharedData().m_LightmapsMode = mode;
}

SharedLightmapData* LightmapSettings::GetSharedLightmapData()
{
    SharedLightmapData& data = m_SharedData != nullptr ? *m_SharedData : EnsureUniqueSharedData();
    // With this reference the count is at least 2 until the caller releases it, so the next change
    // by the settings clones the record instead of altering the one handed out.
    data.AddRef();
    return &data;
}

SharedLightmapData& LightmapSettings::EnsureUniqueSharedData()
{
    // At a count of 1 the settings are the sole holder and the record is written in place. At 2 a
    // reader holds it too: the clone is taken first, then the settings give back their reference,
    // which leaves the reader's record at 1.
    if (m_SharedData == nullptr)
        m_SharedData = SharedLightmapData::Create(kMemDefault);
    else if (m_SharedData->GetRefCount() != 1)
    {
        SharedLightmapData* copy = m_SharedData->Clone();
        m_SharedData->Release();
        m_SharedData = copy;
    }
    // Out of memory is not survivable here: every reader of the record would need a fallback.
    QUELT_ASSERT(m_SharedData != nullptr, "out of memory for the shared lightmap record");
    return *m_SharedData;
}

bool LightmapSettings::RebuildLightmapTextureTable()
{
    SharedLightmapData& data = EnsureUniqueSharedData();
    const TextureID black = GetBuiltinBlackTextureID();
    bool hasShadowMask = false;
    data.m_BakedTable.clear();
    // There is one table entry per lightmap, missing textures included, so an index into
    // m_Lightmaps selects the same set here.
    data.m_BakedTable.resize_initialized(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        // Resolving may load a texture; the list itself does not change under it.
        const LightmapData entry = m_Lightmaps[i];
        const Texture2D* lightmap = ResolveLightmapTexture(entry.lightmap);
        const Texture2D* directional = ResolveLightmapTexture(entry.directionalLightmap);
        const Texture2D* shadowMask = ResolveLightmapTexture(entry.shadowMask);
        LightmapTextureIDs& ids = data.m_BakedTable[i];
        ids.lightmap = lightmap != nullptr ? lightmap->GetTextureID() : black;
        ids.directional = directional != nullptr ? directional->GetTextureID() : black;
        ids.shadowMask = shadowMask != nullptr ? shadowMask->GetTextureID() : black;
        // A resolved texture sets the flag, not a stored ID: an entry whose shadow mask can't be
        // found doesn't count.
        hasShadowMask = hasShadowMask || shadowMask != nullptr;
    }
    data.m_HasShadowMask = hasShadowMask;
    return hasShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapTextureIDs* entries, int32_t count)
{
    SharedLightmapData& data = EnsureUniqueSharedData();
    data.m_RealtimeTable.clear();
    for (int32_t i = 0; i < count; ++i)
        data.m_RealtimeTable.push_back(entries[i]);
}

Vector4f LightmapSettings::GetBakedLightmapDecodeValues() const
{
    Vector4f decode;
    const Texture2D* first = !m_Lightmaps.empty() ? ResolveLightmapTexture(m_Lightmaps[0].lightmap) : nullptr;
    if (first == nullptr)
    {
        // An empty list or a first entry without a texture decodes as unencoded, even when later
        // entries have textures.
        GetHDRDecodeValues(decode, kHDREncodingNone, false);
        return decode;
    }
    const bool linearise = GetActiveColorSpace() == kLightmapLinearColorSpace && first->GetStoredColorSpace() != 0;
    GetHDRDecodeValues(decode, first->GetLightmapFormat(), linearise);
    return decode;
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const GIRuntimeManager& runtime = GetGIRuntimeManager();
    // 8-bit output in gamma space gives (5, 0.4545, 0, 0); half-float output in linear space gives
    // (1, 1, 0, 0).
    const float scale = runtime.IsRealtimeGIOutputHalfFloat() ? 1.0f : kRealtimeEncodedRange;
    const float exponent = GetActiveColorSpace() == kLightmapGammaColorSpace ? kRealtimeGammaExponent : 1.0f;
    return Vector4f(scale, exponent, 0.0f, 0.0f);
}

LightmapSettings* GetLightmapSettings()
{
    // The table keeps only objects of the slot's class or derived from it.
    return static_cast<LightmapSettings*>(GetGlobalManagerByIndex(kGlobalManagerLightmapSettings));
}

TextureID GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackTextureID();
}
