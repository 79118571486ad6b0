/*
 * Stores a terrain's splat layers with their alphamaps, four layer weights to a texel, and blends
 * both into a colour base map and a smaller metallic one. Editing calls either rebuild the base
 * maps at once or mark them dirty for RecalculateBasemapIfDirty. During a load, PrepareLoadedState
 * may blend on the loading thread if the textures are already in memory; ApplyLoadedState then
 * runs on the main thread to fill in missing alphamaps and to register that result or build it
 * there. The alphamap resolution is shared state, and reading the weights as bytes can change it.
 */
#include "Runtime/Terrain/Splats/SplatDatabase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
constexpr int32_t kAlphamapFormat = 5;
constexpr int32_t kBasemapFormat = 4;
constexpr uint32_t kBasemapHideFlags = 61;
// Starting weights of the first alphamap: its red channel belongs to layer 0, so that layer covers
// everything until other weights are set. Later maps start from kNoWeights, which keeps a new
// texel's weights summing to 1.
constexpr float kLayerZeroWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr float kNoWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The file and line logged are those of this helper and not of its caller, so the message text has
// to tell the cases apart.
void ReportSplatMessage(const core::string& message, uint32_t mode, int32_t context)
{
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, mode, context);
}

// Stored resolutions may hold any integer, so they pass through here where textures are sized and
// not only in the setters.
int32_t ClampSplatMapResolution(int32_t resolution)
{
    return std::clamp(resolution, kMinSplatMapResolution, kMaxSplatMapResolution);
}

// Rounds up to whole maps: 0 layers need 0 maps, 4 need 1 and 5 need 2. Layer n is kept in map n /
// 4, channel n % 4.
int32_t AlphamapCountFor(size_t layers)
{
    return int32_t((layers + 3) / 4);
}

// Objects found by ID can be of any class, so the type is tested before the cast; null and foreign
// types both give null.
Texture2D* AsTexture2D(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()) ? static_cast<Texture2D*>(object)
                                                                                       : nullptr;
}

/// The texture of `id` among the objects in memory, never loaded; under the registry lock with
/// `lock`.
Texture2D* FindTexture2DInMemory(int32_t id, bool lock)
{
    if (id == 0)
        return nullptr;
    if (!lock)
        return AsTexture2D(FindRegisteredObject(id));
    // The lock covers the lookup and the type test, and is released on return. The loading thread
    // asks for it; main thread callers pass false.
    ObjectRegistryAutoLock registryLock;
    return AsTexture2D(FindRegisteredObject(id));
}

Texture2D* LoadTexture2D(int32_t id)
{
    // The cast relies on the class record passed along with the ID. Unlike FindTexture2DInMemory
    // this takes no lock argument, and the loading thread's path does not use it.
    return static_cast<Texture2D*>(ResolveReferenceOfClass(id, Texture2D::GetClassTypeRecord()));
}

/// Every texel of level 0 becomes the colour, each component clamped to [0, 1] and rounded to a
/// byte in the format's memory order alpha, red, green, blue; then the levels are rebuilt.
void FillAlphamap(Texture2D& texture, const float (&color)[4])
{
    AtlasImageView view;
    if (!texture.GetWritableImageView(view, 0, 0) || view.data == nullptr)
    {
        ReportLogEntry("Unable to retrieve image reference", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    uint8_t bytes[4];
    // Maps each byte position to a colour component, alpha first: the layer zero weights {1, 0, 0,
    // 0} become the bytes 0, 255, 0, 0.
    const int order[4] = {3, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(std::clamp(color[order[i]], 0.0f, 1.0f) * 255.0f + 0.5f);
    for (int32_t row = 0; row < view.height; ++row)
    {
        // Rows are found through rowBytes because a row's stride need not equal width * 4.
        uint8_t* texel = view.data + size_t(row) * size_t(view.rowBytes);
        for (int32_t column = 0; column < view.width; ++column, texel += 4)
            std::memcpy(texel, bytes, 4);
    }
    texture.RegenerateMipsAndUpload();
}

/// A conversion of a product that may pass the int range (huge repetition counts) without
/// undefined behaviour.
int32_t SaturatingInt(double value)
{
    // A NaN compares false with everything, so it would slip past both range tests and reach the
    // cast; it is caught here by differing from itself.
    if (!(value == value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -0.5 gives 0.
    return int32_t(value);
}

/// One layer's view of its texture while a base map is blended: a mip level chosen for the base
/// map's texels per repetition, walked in 16.16 fixed point with bit-mask wrapping.
struct SplatLayerSampler
{
    dynamic_array<ByteColorRGBA> pixels{kMemTempAlloc};
    dynamic_array<FloatColorRGBA> floats{kMemTempAlloc};
    int32_t width = 1;
    // The default masks keep only the fraction bits, so with the default width a sampler holding a
    // single pixel always indexes that pixel. Missing and skipped layers depend on this.
    uint32_t xMask = 0xFFFFu;
    uint32_t yMask = 0xFFFFu;
    uint32_t xStep = 0;
    uint32_t yStep = 0;
    // Column start restored at the beginning of every base map row; y has no such copy because it
    // runs on through all the rows.
    uint32_t xStart = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    /// Left out of the colour blend (tiling that cannot be sampled).
    bool skipped = false;

    // The upper 16 bits are the whole texel. A coordinate masked with width * 65536 - 1 has a
    // whole part of at most width - 1, so the index stays inside the level.
    size_t Index() const { return size_t(x >> 16) + size_t(y >> 16) * size_t(width); }
};
} // namespace

// A sampler's arrays hold no pointer into the sampler.
template<>
struct IsByteRelocatable<SplatLayerSampler> : std::true_type
{
};

namespace
{

// Reuses a texture that already has the right shape, keeping its instance ID, and resizes it
// otherwise. The reference is the database's own member and is set before the storage is made, so
// on failure the object is still owned and a later call takes the resize path.
bool EnsureBasemapTexture(Texture2D*& texture, int32_t side)
{
    if (texture != nullptr)
    {
        if (texture->GetWidth() == side && texture->GetHeight() == side && texture->GetTextureFormat() == kBasemapFormat &&
            texture->HasMipMap())
            return true;
        return texture->Resize(side, side, kBasemapFormat, true);
    }
    // Made without an instance ID: the loading thread may not register objects, so the main
    // thread registers it (RegisterBasemaps).
    Object* object = Texture2D::CreateInstance(kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return false;
    object->UpdateTypeIndex();
    texture = static_cast<Texture2D*>(object);
    texture->Reset();
    return texture->CreatePixelStorage(side, side, kBasemapFormat, kTexCreateMipMaps, 1, -1, 0);
}

// Must follow the texel writes, since the lower levels are rebuilt from level 0 here. It uses
// RegenerateMips and not the uploading variant because it also runs on the loading thread.
void ApplyBasemapSettings(Texture2D& texture)
{
    GLTextureSettings& settings = texture.GetSettingsForWrite();
    settings.m_FilterMode = 1;
    settings.m_Aniso = 1;
    settings.m_MipBias = 0.0f;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
    texture.RegenerateMips();
}

// An instance ID of 0 marks a texture that was built while loading and never registered, so it is
// deleted without touching the registry. The pointer is cleared to make a second call harmless.
void DestroyBasemapTexture(Texture2D*& texture)
{
    if (texture == nullptr)
        return;
    if (texture->GetInstanceID() != 0)
        DestroyObjectInstance(texture);
    else
        DeleteObjectWithoutUnregister(texture);
    texture = nullptr;
}

/// The 32-bit sum over the layers of each texel scaled by its weight / 256, two bytes at a time.
uint32_t BlendTexels(const uint32_t* texels, const uint8_t* weights, int32_t layers)
{
    uint32_t sum = 0;
    for (int32_t k = 0; k < layers; ++k)
    {
        const uint32_t v = texels[k];
        const uint32_t w = weights[k];
        // Two bytes with a gap between them share each multiplication, so their products cannot
        // mix. Every byte gives floor(v * w / 256): 200 at weight 128 gives 100, and 255 at weight
        // 255 gives 254. The plain sum does not carry into a neighbouring byte while the weights
        // total at most 257, as 255 * 257 / 256 is below 256.
        sum += (((v & 0x00FF00FFu) * w >> 8) & 0x00FF00FFu) | ((((v >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u);
    }
    return sum;
}

// Copied bytewise, and stored the same way after blending, so the channel order in memory survives
// whatever the machine's byte order; BlendTexels treats all four bytes alike.
uint32_t LoadTexel(const ByteColorRGBA& color)
{
    uint32_t value;
    std::memcpy(&value, &color, sizeof(value));
    return value;
}
} // namespace

// Only the base maps are destroyed with the database. Alphamaps are held by instance ID and are
// left alone.
SplatDatabase::~SplatDatabase()
{
    DestroyBasemaps();
}

int32_t SplatDatabase::GetOwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// Returns a registered texture at the clamped resolution with every texel set to the colour, or
// null if it cannot be created or sized. Callers store ID 0 for null, which later reads as a
// missing map.
Texture2D* SplatDatabase::CreateAlphamap(const float (&color)[4]) const
{
    Texture2D* texture = AsTexture2D(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->ApplyLoadedState(0);
    if (!texture->Resize(ClampSplatMapResolution(m_AlphamapResolution), ClampSplatMapResolution(m_AlphamapResolution),
            kAlphamapFormat, true))
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    texture->SetWrapMode(1);
    FillAlphamap(*texture, color);
    // The number is the list's length at the time of the call. SetSplatPrototypes creates before
    // it appends, so its third map is called "SplatAlpha 2".
    texture->SetName(FormatString("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

Texture2D* SplatDatabase::GetAlphaTexture(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return LoadTexture2D(m_AlphaTextures[size_t(index)].m_InstanceID);
}

// Fills the output texel by texel with all layers of a texel side by side. Bad rectangles and a
// null output return silently, and a short output is reported; in both cases nothing is written.
void SplatDatabase::GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* output, size_t count)
{
    const size_t layers = m_Splats.size();
    // Negative sizes have to be turned away before the casts below, which would make them huge.
    if (x < 0 || y < 0 || width < 0 || height < 0 || output == nullptr)
        return;
    const size_t texels = size_t(width) * size_t(height);
    if (count < texels * layers)
    {
        ReportSplatMessage("GetAlphamaps: the output holds fewer values than the rectangle's weights.",
            kLogModeError, GetOwnerInstanceID());
        return;
    }
    dynamic_array<FloatColorRGBA> colors(kMemTempAlloc);
    colors.resize_uninitialized(texels);
    for (int32_t i = 0; i < AlphamapCountFor(layers); ++i)
    {
        // The last map may be partly used: with 6 layers, map 1 holds 2.
        const size_t inMap = std::min<size_t>(4, layers - size_t(i) * 4);
        Texture2D* texture = GetAlphaTexture(i);
        bool read = false;
        if (texture != nullptr)
            read = texture->GetPixels(x, y, width, height, 0, colors.data(), 0);
        else
            ReportSplatMessage(FormatString("splatdatabase alphamap %d is null", i), kLogModeError,
                GetOwnerInstanceID());
        // The buffer is uninitialized or still holds the previous map's colours, so a missing or
        // unreadable map is given zero weights explicitly.
        if (!read)
            std::fill(colors.begin(), colors.end(), FloatColorRGBA{0.0f, 0.0f, 0.0f, 0.0f});
        for (size_t t = 0; t < texels; ++t)
        {
            const float channels[4] = {colors[t].r, colors[t].g, colors[t].b, colors[t].a};
            // With 6 layers, channel 1 of map 1 for texel 10 goes to 10 * 6 + 4 + 1 = 65, the
            // weight of layer 5.
            for (size_t ch = 0; ch < inMap; ++ch)
                output[t * layers + size_t(i) * 4 + ch] = channels[ch];
        }
    }
}

// The inverse of GetAlphamaps, with the same layout and checks. Weights are stored as given,
// without normalizing them, and a missing map is reported and skipped while the others are still
// written.
void SplatDatabase::SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* input, size_t count)
{
    const size_t layers = m_Splats.size();
    if (x < 0 || y < 0 || width < 0 || height < 0 || input == nullptr)
        return;
    const size_t texels = size_t(width) * size_t(height);
    if (count < texels * layers)
    {
        ReportSplatMessage("SetAlphamaps: the input holds fewer values than the rectangle's weights.", kLogModeError,
            GetOwnerInstanceID());
        return;
    }
    dynamic_array<FloatColorRGBA> colors(kMemTempAlloc);
    colors.resize_uninitialized(texels);
    for (int32_t i = 0; i < AlphamapCountFor(layers); ++i)
    {
        const size_t inMap = std::min<size_t>(4, layers - size_t(i) * 4);
        for (size_t t = 0; t < texels; ++t)
        {
            // Channels past the last layer are written as 0, so a partly used map holds no stray
            // weights there.
            float channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (size_t ch = 0; ch < inMap; ++ch)
                channels[ch] = input[t * layers + size_t(i) * 4 + ch];
            colors[t] = FloatColorRGBA{channels[0], channels[1], channels[2], channels[3]};
        }
        Texture2D* texture = GetAlphaTexture(i);
        if (texture == nullptr)
        {
            ReportSplatMessage(FormatString("splatdatabase alphamap %d is null", i), kLogModeError,
                GetOwnerInstanceID());
            continue;
        }
        if (texture->SetPixels(x, y, width, height, int64_t(texels), colors.data(), 0, 0))
            texture->RegenerateMipsAndUpload();
    }
    // The base maps are only marked stale here, so several edits in a row can share one rebuild
    // through RecalculateBasemapIfDirty.
    SetBasemapDirty(true);
}

// Reads whole alphamaps at level 0, with the layers of a texel side by side. One pass settles the
// resolution and reports mismatches, a second copies the weights. Textures are looked up in memory
// and never loaded, so the loading thread can call this with the lock.
void SplatDatabase::GetAlphamapsAsBytes(dynamic_array<uint8_t>& output, bool lock)
{
    const size_t layers = m_Splats.size();
    const int32_t maps = AlphamapCountFor(layers);
    for (int32_t i = 0; i < maps; ++i)
    {
        const int32_t id = size_t(i) < m_AlphaTextures.size() ? m_AlphaTextures[size_t(i)].m_InstanceID : 0;
        const Texture2D* texture = FindTexture2DInMemory(id, lock);
        if (texture == nullptr)
        {
            ReportSplatMessage(FormatString("splatdatabase alphamap %d is null", i), kLogModeError,
                GetOwnerInstanceID());
            continue;
        }
        const int32_t width = texture->GetWidth();
        // Compared with the current member, which map 0 may just have replaced: if 512 is stored
        // and every map is 1024 wide, map 0 gives one warning and the rest then match.
        if (width < 1 || width == m_AlphamapResolution)
            continue;
        if (i == 0)
        {
            ReportSplatMessage(FormatString("splatdatabase alphamap %d texture size doesn't match alphamap resolution "
                                            "setting: please resave the terrain asset.",
                                   0),
                kLogModeWarning, GetOwnerInstanceID());
            // The first map's real width wins over the stored setting. Callers must therefore read
            // the resolution after this call to index the output correctly.
            m_AlphamapResolution = width;
        }
        else
            ReportSplatMessage(
                FormatString("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", i),
                kLogModeError, GetOwnerInstanceID());
    }

    // A stored resolution outside the alphamap limits sizes nothing here: its weights read as 0.
    const int32_t resolution = ClampSplatMapResolution(m_AlphamapResolution);
    const size_t texels = size_t(resolution) * size_t(resolution);
    // Everything starts at 0, so each map skipped below simply contributes no weight.
    output.resize_initialized(texels * layers, 0);
    dynamic_array<ByteColorRGBA> colors(kMemTempAlloc);
    for (int32_t i = 0; i < maps; ++i)
    {
        const size_t inMap = std::min<size_t>(4, layers - size_t(i) * 4);
        const int32_t id = size_t(i) < m_AlphaTextures.size() ? m_AlphaTextures[size_t(i)].m_InstanceID : 0;
        const Texture2D* texture = FindTexture2DInMemory(id, lock);
        if (texture == nullptr)
            continue;
        if (texture->GetWidth() != resolution || texture->GetHeight() != resolution ||
            resolution != m_AlphamapResolution)
        {
            ReportSplatMessage(FormatString("splatdatabase alphamap %d is invalid", i), kLogModeError,
                GetOwnerInstanceID());
            continue;
        }
        colors.resize_uninitialized(texels);
        if (!texture->GetPixels32(0, colors.data(), int64_t(texels)))
        {
            ReportSplatMessage(FormatString("splatdatabase alphamap %d is invalid", i), kLogModeError,
                GetOwnerInstanceID());
            continue;
        }
        for (size_t t = 0; t < texels; ++t)
        {
            const uint8_t channels[4] = {colors[t].r, colors[t].g, colors[t].b, colors[t].a};
            for (size_t ch = 0; ch < inMap; ++ch)
                output[t * layers + size_t(i) * 4 + ch] = channels[ch];
        }
    }
}

// Existing weights are not resampled: every map that can be resized is refilled, giving layer 0
// full weight and the other layers none.
void SplatDatabase::SetAlphamapResolution(int32_t resolution)
{
    m_AlphamapResolution = ClampSplatMapResolution(resolution);
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = LoadTexture2D(m_AlphaTextures[i].m_InstanceID);
        if (texture == nullptr)
            continue;
        if (texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kAlphamapFormat, true))
            FillAlphamap(*texture, i == 0 ? kLayerZeroWeights : kNoWeights);
    }
    RecalculateBasemap(false);
}

void SplatDatabase::SetBaseMapResolution(int32_t resolution)
{
    m_BaseMapResolution = ClampSplatMapResolution(resolution);
    RecalculateBasemap(false);
}

// Matches the number of alphamaps to the layers, then replaces the list and rebuilds the base
// maps. Maps that remain keep their painted weights, so going from 4 to 5 layers adds one empty
// map and going back destroys it.
void SplatDatabase::SetSplatPrototypes(const SplatPrototype* prototypes, size_t count)
{
    const size_t wanted = size_t(AlphamapCountFor(count));
    while (m_AlphaTextures.size() < wanted)
    {
        // An empty list means this is map 0, the one that carries layer 0.
        const Texture2D* texture = CreateAlphamap(m_AlphaTextures.empty() ? kLayerZeroWeights : kNoWeights);
        Texture2DReference reference;
        reference.m_InstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        m_AlphaTextures.push_back(reference);
    }
    while (m_AlphaTextures.size() > wanted)
    {
        if (Texture2D* texture = LoadTexture2D(m_AlphaTextures.back().m_InstanceID))
            DestroyObjectInstance(texture);
        m_AlphaTextures.pop_back();
    }
    // The new list may be read from the current one.
    dynamic_array<SplatPrototype> layers(kMemTerrain);
    layers.reserve(count);
    for (size_t k = 0; k < count; ++k)
        layers.push_back(prototypes[k]);
    m_Splats.swap(layers);
    RecalculateBasemap(false);
}

// Gives each needed slot a texture, leaving those that resolve untouched. It may load textures and
// create objects, and ApplyLoadedState calls it before any base map is used.
void SplatDatabase::RecreateMissingAlphamaps()
{
    // Stored data may list fewer alphamaps than its layers need: the list grows first.
    const size_t wanted = size_t(AlphamapCountFor(m_Splats.size()));
    if (m_AlphaTextures.size() < wanted)
        m_AlphaTextures.resize_initialized(wanted, Texture2DReference());
    // The resolution is one stored integer: the maps made for it must be borne out by a stored map
    // of that size, or a small asset with many layers would make eight of 2048 x 2048 texels.
    size_t missing = 0;
    bool borneOut = false;
    const int32_t stored = ClampSplatMapResolution(m_AlphamapResolution);
    for (size_t i = 0; i < wanted; ++i)
    {
        const Texture2D* texture = LoadTexture2D(m_AlphaTextures[i].m_InstanceID);
        if (texture == nullptr)
            ++missing;
        else if (texture->GetWidth() == stored && texture->GetHeight() == stored)
            borneOut = true;
    }
    // Nothing is lowered when no map is missing, when one existing map has the stored size, or
    // when the stored size is already the minimum.
    if (missing != 0 && !borneOut && stored != kMinSplatMapResolution)
    {
        ReportSplatMessage(FormatString("Terrain data '%s' has no alphamap of its %d x %d alphamap resolution; its %u "
                                        "missing alphamaps are made at %d x %d",
                               m_Owner != nullptr ? m_Owner->GetName() : "", stored, stored, unsigned(missing),
                               kMinSplatMapResolution, kMinSplatMapResolution),
            kLogModeError, GetOwnerInstanceID());
        // Set before the loop below because CreateAlphamap takes its size from this member.
        m_AlphamapResolution = kMinSplatMapResolution;
    }
    for (size_t i = 0; i < wanted; ++i)
    {
        if (LoadTexture2D(m_AlphaTextures[i].m_InstanceID) != nullptr)
            continue;
        // The new one is named after its index, as if appended there.
        const Texture2D* texture = CreateAlphamap(i == 0 ? kLayerZeroWeights : kNoWeights);
        m_AlphaTextures[i].m_InstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        SetBasemapDirty(true);
    }
}

// Keeps the first kMaxSplatLayers records in their order. The alphamap list is not shortened; the
// weight readers go by the layer count and ignore the extra maps.
void SplatDatabase::LimitStoredLayers()
{
    if (m_Splats.size() <= size_t(kMaxSplatLayers))
        return;
    ReportSplatMessage(FormatString("TerrainData stores %u splat layers, more than the %d a terrain draws; the "
                                    "layers past %d are dropped.",
                           unsigned(m_Splats.size()), kMaxSplatLayers, kMaxSplatLayers),
        kLogModeError, GetOwnerInstanceID());
    // A fresh array, so the dropped records' storage goes too.
    dynamic_array<SplatPrototype> kept(kMemTerrain);
    kept.reserve(size_t(kMaxSplatLayers));
    for (size_t k = 0; k < size_t(kMaxSplatLayers); ++k)
        kept.push_back(m_Splats[k]);
    m_Splats.swap(kept);
}

Texture2D* SplatDatabase::GetBasemap()
{
    // The blend depends on the active colour space, so a change since the last completed build
    // forces a new one. The dirty flag is not looked at here.
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    // A map without an instance ID is still waiting for RegisterBasemaps and is not handed out.
    return m_Basemap != nullptr && m_Basemap->GetInstanceID() != 0 ? m_Basemap : nullptr;
}

// Returns the map as last built and never starts a rebuild itself.
Texture2D* SplatDatabase::GetMetallicBasemap() const
{
    return m_MetallicBasemap != nullptr && m_MetallicBasemap->GetInstanceID() != 0 ? m_MetallicBasemap : nullptr;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (IsBasemapDirty())
        RecalculateBasemap(false);
}

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    // An unchanged value must not mark the maps dirty, or setting it repeatedly would cause
    // needless rebuilds.
    if (m_MaterialRequiresMetallic == value)
        return;
    m_MaterialRequiresMetallic = value;
    SetBasemapDirty(true);
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (m_MaterialRequiresSmoothness == value)
        return;
    m_MaterialRequiresSmoothness = value;
    SetBasemapDirty(true);
}

// Prepares one sampler per layer, reads the weights, then writes both base maps texel by texel.
// With loadingThread set, lookups take the registry lock and registration is left to the main
// thread. An early return leaves the recorded colour space and the dirty flag as they were, so a
// pending rebuild stays pending.
void SplatDatabase::RecalculateBasemap(bool loadingThread)
{
    const int32_t side = ClampSplatMapResolution(m_BaseMapResolution);
    const int32_t layers = int32_t(m_Splats.size());
    const Vector3f size = m_Owner != nullptr ? m_Owner->GetHeightmap().GetSize() : Vector3f(1.0f, 1.0f, 1.0f);

    if (!EnsureBasemapTexture(m_Basemap, side))
    {
        ReportSplatMessage("Unable to create base map", kLogModeError, GetOwnerInstanceID());
        return;
    }
    // At most a quarter of the colour map's side and no finer than the weights: side 1024 with 512
    // alphamaps gives 256.
    const int32_t metallicSide = std::min(side / 4, ClampSplatMapResolution(m_AlphamapResolution));
    if (!EnsureBasemapTexture(m_MetallicBasemap, metallicSide))
    {
        ReportSplatMessage("Unable to create base map", kLogModeError, GetOwnerInstanceID());
        return;
    }

    // Each layer's sampler.
    bool sRGBSeen = false;
    dynamic_array<SplatLayerSampler> samplers(kMemTempAlloc);
    samplers.resize_initialized(size_t(layers));
    for (int32_t k = 0; k < layers; ++k)
    {
        const SplatPrototype& prototype = m_Splats[size_t(k)];
        SplatLayerSampler& sampler = samplers[size_t(k)];
        const Texture2D* texture = FindTexture2DInMemory(prototype.texture.m_InstanceID, loadingThread);
        if (texture == nullptr)
        {
            ReportSplatMessage(FormatString("TerrainData is missing splat texture %d.", k), kLogModeError,
                GetOwnerInstanceID());
            // A missing texture blends as plain white at its painted weight. One pixel is enough,
            // since the default masks and zero steps never leave it.
            sampler.pixels.push_back(ByteColorRGBA{255, 255, 255, 255});
            continue;
        }
        sRGBSeen = sRGBSeen || texture->GetStoredColorSpace() != 0;
        const double repeatX = double(size.x) / double(prototype.tileSize.x);
        const double repeatZ = double(size.z) / double(prototype.tileSize.y);
        // Written as a negated conjunction so that NaN sizes fail too; a zero tile size is caught
        // here as well, whether by its own test or by the infinite quotient.
        if (!(prototype.tileSize.x > 0.0f && prototype.tileSize.y > 0.0f && repeatX > 0.0 && repeatZ > 0.0 &&
                std::isfinite(repeatX) && std::isfinite(repeatZ)))
        {
            ReportSplatMessage(FormatString("TerrainData splat layer %d cannot be tiled (tile size %g x %g on a "
                                            "terrain of %g x %g): the base map leaves the layer out.",
                                   k, double(prototype.tileSize.x), double(prototype.tileSize.y), double(size.x),
                                   double(size.z)),
                kLogModeError, GetOwnerInstanceID());
            sampler.skipped = true;
            // The blend reads a pixel before it considers the skip, so even an excluded layer
            // needs one.
            sampler.pixels.push_back(ByteColorRGBA{0, 0, 0, 0});
            continue;
        }
        // Base map texels covered by one repetition. At least 1, because a layer repeated more
        // often than the map has texels would otherwise give 0 and a division by zero below.
        const int64_t perRepeatX = std::max(1, SaturatingInt(side / repeatX));
        const int64_t perRepeatZ = std::max(1, SaturatingInt(side / repeatZ));
        const int64_t width = texture->GetWidth();
        const int64_t height = texture->GetHeight();
        const int64_t ratio = (width * height) / (perRepeatX * perRepeatZ);
        // Half the log2 of the area ratio is the log2 of the side ratio. A 1024 texture repeated
        // 64 times over a 1024 base map has 16 texels per repetition, so the ratio is 4096 and
        // level 6, 16 texels wide, is chosen.
        int32_t mip = ratio > 0 ? int32_t(0.5 * std::log2(float(ratio))) : 0;
        mip = std::clamp(mip, 0, std::max(0, texture->GetMipmapCount() - 1));
        const int32_t granularity = std::max(1, FormatSizeGranularity(texture->GetTextureFormat()));
        // Halving can fall below the format's granularity or reach 0, so the level's size is held
        // at no less than that granularity.
        const int32_t mipWidth = std::max<int32_t>(granularity, int32_t(width >> mip));
        const int32_t mipHeight = std::max<int32_t>(granularity, int32_t(height >> mip));
        const size_t texels = size_t(mipWidth) * size_t(mipHeight);
        sampler.pixels.resize_uninitialized(texels);
        if (!texture->GetPixels32(mip, sampler.pixels.data(), int64_t(texels)))
        {
            // An unreadable texture stays in the blend as zeros, keeping its tiling, and does not
            // end the rebuild.
            std::fill(sampler.pixels.begin(), sampler.pixels.end(), ByteColorRGBA{0, 0, 0, 0});
            ReportSplatMessage("Failed to get pixels of splat texture", kLogModeError, GetOwnerInstanceID());
        }
        if (m_MaterialRequiresSmoothness && !FormatHasAlpha(texture->GetTextureFormat()))
        {
            // Textures without an alpha channel get the layer's smoothness there instead. The
            // value is truncated, so 0.5 becomes 127, and a NaN becomes 0.
            const uint8_t alpha = uint8_t(SaturatingInt(255.0 * double(std::clamp(prototype.smoothness, 0.0f, 1.0f))));
            for (ByteColorRGBA& pixel : sampler.pixels)
                pixel.a = alpha;
        }
        sampler.width = mipWidth;
        // For a 16 texel level the mask is 0xFFFFF: texel 16 wraps to 0 and the fraction is kept.
        sampler.xMask = uint32_t(mipWidth) * 65536u - 1u;
        sampler.yMask = uint32_t(mipHeight) * 65536u - 1u;
        // Source texels per base map texel in 16.16, taken from the exact repetition count and not
        // the rounded one. In the level 6 example, 64 * 16 / 1024 is 1, a step of 65536.
        sampler.xStep = uint32_t(SaturatingInt(repeatX * mipWidth / side * 65536.0));
        sampler.yStep = uint32_t(SaturatingInt(repeatZ * mipHeight / side * 65536.0));
        // The terrain size cancels out, leaving the offset in tiles times the level's width. A
        // negative offset wraps through the unsigned conversion and the mask: -0.25 tile on 16
        // texels is -4, which becomes texel 12.
        const uint32_t xOffset =
            uint32_t(SaturatingInt(mipWidth * (repeatX * (double(prototype.tileOffset.x) / double(size.x))) * 65536.0));
        const uint32_t yOffset =
            uint32_t(SaturatingInt(mipHeight * (repeatZ * (double(prototype.tileOffset.y) / double(size.z))) * 65536.0));
        // Half a step is added so that samples fall in the middle of the area a base map texel
        // covers, not on its edge.
        sampler.xStart = (sampler.xStep / 2 + xOffset) & sampler.xMask;
        sampler.y = (yOffset + sampler.yStep / 2) & sampler.yMask;
    }

    // The colour space the base map is sampled in follows its layers'.
    const int32_t storedColorSpace = sRGBSeen ? 1 : 0;
    const bool linearSpace = GetActiveColorSpace() == 1;
    if (m_Basemap->GetStoredColorSpace() != storedColorSpace)
    {
        // The loading thread must not reach the device: a map made there is not uploaded yet.
        if (loadingThread)
            m_Basemap->StoreColorSpace(storedColorSpace);
        else
            m_Basemap->SetStoredColorSpace(storedColorSpace);
        // Losing the old contents does not matter, as every texel is written again below.
        if (linearSpace && !m_Basemap->CreatePixelStorage(side, side, kBasemapFormat, kTexCreateMipMaps, 1, -1, 0))
        {
            ReportSplatMessage("Unable to create base map", kLogModeError, GetOwnerInstanceID());
            return;
        }
    }
    // Only sRGB texels in linear rendering take the slower float path; all other cases blend the
    // stored bytes directly.
    const bool linearBlend = sRGBSeen && linearSpace;
    if (linearBlend)
    {
        for (SplatLayerSampler& sampler : samplers)
        {
            sampler.floats.resize_uninitialized(sampler.pixels.size());
            for (size_t t = 0; t < sampler.pixels.size(); ++t)
            {
                const ByteColorRGBA& pixel = sampler.pixels[t];
                sampler.floats[t] = FloatColorRGBA{pixel.r / 255.0f, pixel.g / 255.0f, pixel.b / 255.0f, pixel.a / 255.0f};
            }
        }
    }

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    GetAlphamapsAsBytes(weights, loadingThread);
    // Read after the weights were fetched, since that call may have replaced the member, and
    // clamped in the same way so that the indexing matches the array.
    const int32_t resolution = ClampSplatMapResolution(m_AlphamapResolution);

    AtlasImageView view;
    // The loops below write side * side texels without further checks, so the view must have
    // exactly that size.
    if (!m_Basemap->GetWritableImageView(view, 0, 0) || view.data == nullptr || view.width != side ||
        view.height != side)
    {
        ReportSplatMessage("Unable to create base map", kLogModeError, GetOwnerInstanceID());
        return;
    }
    dynamic_array<uint32_t> texels(kMemTempAlloc);
    texels.resize_initialized(size_t(layers), 0u);
    dynamic_array<uint8_t> texelWeights(kMemTempAlloc);
    texelWeights.resize_initialized(size_t(layers), uint8_t(0));
    // Alphamap texels per base map texel in 16.16, rounded down so that the last index stays below
    // the resolution. With 512 weights on a side of 1024 the step is 32768, and columns 0 and 1
    // both read weight column 0.
    const uint32_t step = uint32_t((int64_t(resolution) * 65536) / side);
    for (int32_t j = 0; j < side; ++j)
    {
        uint8_t* row = view.data + size_t(j) * size_t(view.rowBytes);
        const size_t ay = size_t((uint64_t(j) * step) >> 16);
        for (SplatLayerSampler& sampler : samplers)
            sampler.x = sampler.xStart;
        for (int32_t i = 0; i < side; ++i)
        {
            uint8_t* out = row + size_t(i) * 4;
            // Without layers there are no weights to index, and the map is plain white.
            if (layers == 0)
            {
                std::memset(out, 255, 4);
                continue;
            }
            const size_t ax = size_t((uint64_t(i) * step) >> 16);
            const uint8_t* weight = weights.data() + (ay * size_t(resolution) + ax) * size_t(layers);
            if (linearBlend)
            {
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int32_t k = 0; k < layers; ++k)
                {
                    SplatLayerSampler& sampler = samplers[size_t(k)];
                    const FloatColorRGBA& c = sampler.floats[sampler.Index()];
                    sampler.x = (sampler.x + sampler.xStep) & sampler.xMask;
                    if (sampler.skipped)
                        continue;
                    const float w = weight[k] / 255.0f;
                    // Squaring stands in for the sRGB to linear curve and the root below for its
                    // inverse. Equal parts of 0 and 1 give about 0.71 here, where averaging the
                    // stored values would give 0.5.
                    sum[0] += c.r * c.r * w;
                    sum[1] += c.g * c.g * w;
                    sum[2] += c.b * c.b * w;
                    sum[3] += c.a * c.a * w;
                }
                for (int ch = 0; ch < 4; ++ch)
                    out[ch] = uint8_t(std::min(255, int32_t(std::sqrt(sum[ch]) * 255.0f)));
            }
            else
            {
                for (int32_t k = 0; k < layers; ++k)
                {
                    SplatLayerSampler& sampler = samplers[size_t(k)];
                    texels[size_t(k)] = LoadTexel(sampler.pixels[sampler.Index()]);
                    // A skipped layer gets weight 0 and its share is not spread over the others.
                    texelWeights[size_t(k)] = sampler.skipped ? 0 : weight[k];
                    sampler.x = (sampler.x + sampler.xStep) & sampler.xMask;
                }
                const uint32_t blended = BlendTexels(texels.data(), texelWeights.data(), layers);
                std::memcpy(out, &blended, 4);
            }
        }
        // Advances each layer by one base map row; x starts over from xStart instead.
        for (SplatLayerSampler& sampler : samplers)
            sampler.y = (sampler.y + sampler.yStep) & sampler.yMask;
    }

    // The metallic base map blends each layer's metallic value (or specular colour) alike.
    AtlasImageView metallicView;
    if (!m_MetallicBasemap->GetWritableImageView(metallicView, 0, 0) || metallicView.data == nullptr ||
        metallicView.width != metallicSide || metallicView.height != metallicSide)
    {
        ReportSplatMessage("Unable to create base map", kLogModeError, GetOwnerInstanceID());
        return;
    }
    for (int32_t k = 0; k < layers; ++k)
    {
        // In metallic mode w fills all three colour channels, otherwise x, y and z are used as a
        // colour.
        const Vector4f& value = m_Splats[size_t(k)].specularMetallic;
        const float source[3] = {m_MaterialRequiresMetallic ? value.w : value.x,
            m_MaterialRequiresMetallic ? value.w : value.y, m_MaterialRequiresMetallic ? value.w : value.z};
        uint8_t bytes[4] = {0, 0, 0, 255};
        // Rounds to the nearest byte, so 0.5 becomes 128. The NaN test comes first because
        // clamping would let a NaN through to the cast.
        for (int ch = 0; ch < 3; ++ch)
            // A stored NaN reads as 0, as nothing else converts it to a byte.
            bytes[ch] = std::isnan(source[ch]) ? 0 : uint8_t(std::clamp(source[ch], 0.0f, 1.0f) * 255.0f + 0.5f);
        // The colour blend is finished with this array, so it now holds one constant texel per
        // layer.
        std::memcpy(&texels[size_t(k)], bytes, 4);
    }
    const uint32_t metallicStep = uint32_t((int64_t(resolution) * 65536) / metallicSide);
    for (int32_t j = 0; j < metallicSide; ++j)
    {
        uint8_t* row = metallicView.data + size_t(j) * size_t(metallicView.rowBytes);
        const size_t ay = size_t((uint64_t(j) * metallicStep) >> 16);
        for (int32_t i = 0; i < metallicSide; ++i)
        {
            const size_t ax = size_t((uint64_t(i) * metallicStep) >> 16);
            // No texture is sampled here, so layers left out of the colour blend for their tiling
            // still count with their painted weight. Without layers the map is all zeros, unlike
            // the white colour map.
            const uint32_t blended =
                layers == 0 ? 0u
                            : BlendTexels(texels.data(), weights.data() + (ay * size_t(resolution) + ax) * size_t(layers),
                                  layers);
            std::memcpy(row + size_t(i) * 4, &blended, 4);
        }
    }

    ApplyBasemapSettings(*m_Basemap);
    ApplyBasemapSettings(*m_MetallicBasemap);
    // Registration needs the main thread, so a loading build only raises a flag that
    // ApplyLoadedState checks.
    if (loadingThread)
        m_BasemapsBuiltWhileLoading.store(true, std::memory_order_relaxed);
    else
        RegisterBasemaps();
    // Reached only after both maps were written, which is what lets GetBasemap try again after a
    // failed build in a new colour space.
    m_ColorSpace = GetActiveColorSpace();
    SetBasemapDirty(false);
}

// Main thread only. Gives IDs and hide flags to maps that have none, then applies the loaded state
// to both, including maps that were registered earlier and have just been rewritten.
void SplatDatabase::RegisterBasemaps()
{
    for (Texture2D* texture : {m_Basemap, m_MetallicBasemap})
    {
        if (texture == nullptr)
            continue;
        if (texture->GetInstanceID() == 0)
        {
            AssignNewInstanceID(texture);
            texture->SetHideFlags(kBasemapHideFlags);
        }
        texture->ApplyLoadedState(0);
    }
    m_BasemapsBuiltWhileLoading.store(false, std::memory_order_relaxed);
}

// Builds the base maps early, but only if every layer texture and listed alphamap is already in
// memory, since nothing can be loaded or created here. Otherwise it returns without a message and
// leaves the work to ApplyLoadedState.
void SplatDatabase::PrepareLoadedState()
{
    const size_t maps = size_t(AlphamapCountFor(m_Splats.size()));
    if (m_AlphaTextures.size() < maps)
        return;
    for (const SplatPrototype& prototype : m_Splats)
    {
        if (FindTexture2DInMemory(prototype.texture.m_InstanceID, true) == nullptr)
            return;
    }
    for (const Texture2DReference& alphamap : m_AlphaTextures)
    {
        if (FindTexture2DInMemory(alphamap.m_InstanceID, true) == nullptr)
            return;
    }
    RecalculateBasemap(true);
}

void SplatDatabase::ApplyLoadedState()
{
    // Comes first so that a base map built below blends a complete set of alphamaps.
    RecreateMissingAlphamaps();
    // The flag is set only by a completed loading build. If that build was never tried or stopped
    // halfway, the maps are built here, reusing any texture it left behind.
    if (m_Basemap != nullptr && m_BasemapsBuiltWhileLoading.load(std::memory_order_relaxed))
        RegisterBasemaps();
    else
        RecalculateBasemap(false);
}

// Handles registered and unregistered maps alike and may be called repeatedly. The flag is cleared
// with them, so a later ApplyLoadedState builds new maps.
void SplatDatabase::DestroyBasemaps()
{
    DestroyBasemapTexture(m_Basemap);
    DestroyBasemapTexture(m_MetallicBasemap);
    m_BasemapsBuiltWhileLoading.store(false, std::memory_order_relaxed);
}
