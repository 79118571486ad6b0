/*
 * Turns one system's GI data into a fresh texture for the debug view, in two steps: a size query
 * decides whether there is anything to show, then a builder for the requested kind creates the
 * texture and fills it. Albedo and emission are copied from CPU buffers, irradiance and
 * directionality are cut out of an atlas texture, and input lighting is fetched through the update
 * manager's command queue. The builders share one failure rule: a texture that was created but
 * could not be filled is destroyed, and the caller gets null.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/Atlas/AtlasTextureSets.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Radiosity data is stored under the radiosity hash, not the GUID, so the GUID is translated
// first. The result can be null; GetGIDebugTextureSize tests for that before anything reads it.
RadiosityData* DebugSystemData(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system)
{
    return manager.GetRadiosityData().FindSystem(manager.GetRadiosityHash(system));
}

// The texture's own pixels to write into, whatever its format.
uint8_t* DebugTexturePixels(Texture2D& texture, int32_t& rowBytes)
{
    AtlasImageView view;
    // The pixel data is made unique before the view is taken, so the returned pointer refers to
    // the pixels that will be written. rowBytes is set only on success.
    if (!texture.MakePixelDataUnique() || !texture.GetWritableImageView(view, 0, 0) || view.data == nullptr)
        return nullptr;
    rowBytes = view.rowBytes;
    return view.data;
}

// Copies rows of `texelBytes` texels into the texture (of the same texel size) and uploads it.
bool FillDebugTexture(Texture2D& texture, const uint8_t* source, int32_t sourceRowBytes, int32_t width, int32_t height,
    int32_t texelBytes)
{
    int32_t rowBytes = 0;
    uint8_t* pixels = DebugTexturePixels(texture, rowBytes);
    // A destination row shorter than the copied row is refused, because memcpy would run on into
    // the next row and, on the last one, past the end of the image.
    if (pixels == nullptr || rowBytes < width * texelBytes)
        return false;
    // Rows are copied one by one because source and destination may have different strides: an
    // atlas row spans the whole atlas, while the debug texture's row spans just the system.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * size_t(rowBytes), source + size_t(y) * size_t(sourceRowBytes),
            size_t(width) * size_t(texelBytes));
    texture.Apply(false, false);
    return true;
}

// The system's rectangle of one of its atlas's output textures, as the kit wrote it.
Texture2D* BuildOutputDebugTexture(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping,
    const Geo::GeoGuid& system, int32_t kind, int32_t width, int32_t height)
{
    // Two different keys are in play: the scene mapping finds the system by its input system hash,
    // the output texture is found by its radiosity hash.
    const EnlightenSystemInformation* information = mapping.FindSystemByInputSystemHash(HashFromGuid(system));
    Texture2D* output =
        GetSystemOutputTexture(manager, manager.GetRadiosityHash(system), kind == kGITextureIrradiance ? 0 : 1);
    // The rectangle must lie wholly inside the atlas, since the raw copy below does no bounds
    // checks of its own. With a 1024 wide atlas, offset 1000 and width 64 end at 1064 and are
    // refused. Testing this before the texture is created leaves nothing to clean up on this path.
    if (information == nullptr || output == nullptr || information->atlasOffsetX < 0 || information->atlasOffsetY < 0 ||
        information->atlasOffsetX + width > output->GetWidth() ||
        information->atlasOffsetY + height > output->GetHeight())
        return nullptr;
    Texture2D* texture = BuildSystemTexture(width, height, kind);
    if (texture == nullptr)
        return nullptr;
    bool filled = false;
    if (kind == kGITextureIrradiance && GetGIOutputTextureFormat() == kGIOutputFormatRGB9e5)
    {
        // Decoded through the texture's own format, so the view shows the kit's values.
        std::vector<FloatColorRGBA> colours(size_t(width) * size_t(height));
        filled = output->GetPixels(information->atlasOffsetX, information->atlasOffsetY, width, height, 0, colours.data(), 0) &&
                 texture->SetPixels(0, 0, width, height, int64_t(colours.size()), colours.data(), 0, 0);
        if (filled)
            texture->Apply(false, false);
    }
    else
    {
        // The other formats are copied as raw texels, without decoding.
        AtlasImageView view;
        if (output->GetImageView(view, 0, 0) && view.data != nullptr && view.width > 0)
        {
            // The texel size comes from the atlas itself: a row of 4096 bytes over 1024 texels
            // gives 4. The width test above keeps this from dividing by zero.
            const int32_t texelBytes = view.rowBytes / view.width;
            // The source starts at the rectangle's first texel and keeps the atlas stride, so each
            // step down lands in the same column of the next atlas row. At offset (8, 2) with 4096
            // byte rows and 4 byte texels it starts at byte 8224.
            filled = FillDebugTexture(*texture,
                view.data + size_t(information->atlasOffsetY) * size_t(view.rowBytes) +
                    size_t(information->atlasOffsetX) * size_t(texelBytes),
                view.rowBytes, width, height, texelBytes);
        }
    }
    if (!filled)
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    return texture;
}

// The direct light on each input point, clamped to 0..1 as 8-bit colours, in point order.
Texture2D* BuildInputLightingDebugTexture(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system,
    uint32_t points, int32_t width, int32_t height)
{
    HLRTManager* updateManager = manager.PeekUpdateManager();
    if (updateManager == nullptr)
        return nullptr;
    // Stays null unless the worker call stores a buffer through m_Result, which is how a failed
    // copy is recognised below.
    float* lighting = nullptr;
    Enlighten::WorkerCallParameters parameters;
    parameters.m_System = system;
    parameters.m_Result = &lighting;
    updateManager->EnqueueWorkerCall(&Enlighten::MultithreadCpuUpdateManager::CopyInputLighting, parameters);
    // The call is only queued until here. The flush has to come before lighting is read, and
    // before this function returns, because m_Result points at a local variable.
    updateManager->FlushCommands();
    if (lighting == nullptr)
        return nullptr;
    // The grid has more texels than there are points, and the zero fill leaves the surplus ones at
    // the end transparent black.
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4, 0);
    for (uint32_t p = 0; p < points; ++p)
        for (int32_t c = 0; c < 4; ++c)
        {
            const float value = std::clamp(lighting[size_t(p) * 4 + size_t(c)], 0.0f, 1.0f);
            // Adding 0.5 rounds to nearest instead of truncating: 0.5 becomes 128 and 1.0 becomes
            // 255.
            texels[size_t(p) * 4 + size_t(c)] = uint8_t(value * 255.0f + 0.5f);
        }
    // The buffer belongs to this function once the call has filled it, and it goes back through
    // the kit's own allocator. The texels are already converted, so no later exit has to free it.
    Geo::GeoFree(lighting, __FILE__, __LINE__, "InputLighting copy");
    Texture2D* texture = BuildSystemTexture(width, height, kGITextureInputWorkspace);
    if (texture != nullptr && !FillDebugTexture(*texture, texels.data(), width * 4, width, height, 4))
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    return texture;
}
} // namespace

// Doubles as the test for whether a kind can be shown: BuildGIDebugTexture goes on only after
// true, and relies on the pointers checked here being non-null. Width and height are meaningful
// only when the result is true.
bool GetGIDebugTextureSize(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system, int32_t kind, int32_t& width,
    int32_t& height)
{
    const RadiosityData* data = DebugSystemData(manager, system);
    if (data == nullptr)
        return false;
    switch (kind)
    {
    case kGITextureAlbedo:
        return data->PeekAlbedoTextureData() != nullptr && data->GetTextureSize(width, height);
    case kGITextureEmissive:
        return data->PeekEmissiveTextureData() != nullptr && data->GetTextureSize(width, height);
    // The charts share the output size, so they get a size here although BuildGIDebugTexture
    // returns null for them.
    case kGITextureCharting:
    case kGITextureIrradiance:
    case kGITextureDirectionality:
        if (data->system == nullptr)
            return false;
        width = int32_t(data->system->m_OutputWidth);
        height = int32_t(data->system->m_OutputHeight);
        return width > 0 && height > 0;
    case kGITextureInputWorkspace:
    {
        if (data->inputWorkspace == nullptr || data->inputWorkspace->m_ClusterCount == 0)
            return false;
        const uint32_t points = data->inputWorkspace->m_ClusterCount;
        // Width is the square root rounded down and height is one more than the whole rows needed,
        // so width times height exceeds the point count. 10 points give 3 by 4, 9 points also give
        // 3 by 4. The minimum of 1 protects the division on the next line.
        width = std::max(1, int32_t(std::sqrt(double(points))));
        height = int32_t(points / uint32_t(width) + 1);
        return true;
    }
    default:
        return false;
    }
}

Texture2D* BuildGIDebugTexture(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping,
    const Geo::GeoGuid& system, int32_t kind)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!GetGIDebugTextureSize(manager, system, kind, width, height))
        return nullptr;
    // Not null here, because the size query above has already found the same system.
    RadiosityData* data = DebugSystemData(manager, system);
    switch (kind)
    {
    case kGITextureAlbedo:
    case kGITextureEmissive:
    {
        // Albedo is RGBA8, emission four half floats: the debug kinds are of the same formats.
        const bool albedo = kind == kGITextureAlbedo;
        const int32_t texelBytes = albedo ? 4 : 8;
        // The source buffers are tightly packed, so their stride is simply width times texel size:
        // a 64 texel row of emission is 512 bytes.
        Texture2D* texture = BuildSystemTexture(width, height, kind);
        if (texture != nullptr &&
            !FillDebugTexture(*texture, albedo ? data->PeekAlbedoTextureData() : data->PeekEmissiveTextureData(),
                width * texelBytes, width, height, texelBytes))
        {
            DestroyObjectInstance(texture);
            return nullptr;
        }
        return texture;
    }
    case kGITextureIrradiance:
    case kGITextureDirectionality:
        return BuildOutputDebugTexture(manager, mapping, system, kind, width, height);
    case kGITextureInputWorkspace:
        return BuildInputLightingDebugTexture(manager, system, data->inputWorkspace->m_ClusterCount, width, height);
    default:
        // The charts are not kept after loading: nothing to show.
        return nullptr;
    }
}
