// Property-sheet flat images as the threaded device's worker views them: an image from the input
// is attached without copying. A refused image leaves the sheet empty; an accepted one writes back
// as the very same bytes, every property reads inside the image, and the sheet then takes the
// changes a renderer makes (setting values, which first copies the arrays, texture operations on
// the stored entries and their links, copies, blends and hashing) without reading or writing
// outside its arrays.
//
// Input: the image itself (copied to an aligned block of its own, so that reads past it are seen).
#include <cstdint>
#include <cstring>
#include <memory>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// Reads every property the way a value stream writer and a renderer do.
void ReadEveryFlatSheetProperty(const ShaderParameterSheet& sheet)
{
    volatile float sink = 0.0f;
    for (int32_t type = 0; type < kShaderParamTypeCount; ++type)
    {
        for (int32_t index = sheet.GetSectionBegin(ShaderParamType(type)); index < sheet.GetSectionEnd(ShaderParamType(type)); ++index)
        {
            const int32_t name = sheet.GetNameID(index);
            QUELT_FUZZ_CHECK(sheet.HasProperty(name), "a property of the image is not found by its name");
            if (type == kShaderParamFloat)
                sink = sink + sheet.GetFloatAt(index);
            else if (type == kShaderParamVector)
                sink = sink + sheet.GetVectorAt(index).x;
            else if (type == kShaderParamTexture)
            {
                const ShaderTextureValue* texture = sheet.FindTexture(name);
                if (texture != nullptr)
                    sink = sink + float(texture->dimension);
                const uint32_t entry = sheet.FindTextureEntry(name);
                if (entry != kNoSheetTextureEntry)
                    sink = sink + float(sheet.GetTextureEntryAt(entry).scaleOffsetLink);
            }
            const uint8_t* values = sheet.GetValueData(index);
            sink = sink + float(values[0]);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A block of exactly the image's size, 4-byte aligned as a command stream hands images over.
    std::unique_ptr<uint32_t[]> block(new uint32_t[(size + 3) / 4 + 1]);
    uint8_t* image = reinterpret_cast<uint8_t*>(block.get());
    if (size != 0)
        std::memcpy(image, data, size);

    ShaderParameterSheet view(kMemGfxThread);
    if (!view.AttachFlat(image, size))
    {
        QUELT_FUZZ_CHECK(view.GetCount() == 0, "a refused image leaves properties in the sheet");
        return 0;
    }
    QUELT_FUZZ_CHECK(view.GetFlatSize() == size, "an attached image does not measure its own size");
    std::unique_ptr<uint8_t[]> written(new uint8_t[size]);
    view.WriteFlat(written.get());
    QUELT_FUZZ_CHECK(std::memcmp(written.get(), image, size) == 0, "an attached image does not write back as itself");
    ReadEveryFlatSheetProperty(view);

    // An owned copy, changed as a renderer changes a sheet; the view is read again alongside.
    ShaderParameterSheet owned(kMemGfxThread, view);
    ReadEveryFlatSheetProperty(owned);
    const int32_t textureBegin = view.GetSectionBegin(kShaderParamTexture);
    for (int32_t index = textureBegin; index < view.GetSectionEnd(kShaderParamTexture); ++index)
    {
        const TexturePropertyNames names(view.GetNameID(index));
        const uint32_t entry = owned.FindTextureEntry(names.name);
        if (entry != kNoSheetTextureEntry)
        {
            owned.SetTextureScaleOffsetAt(entry, names, 2.0f, 2.0f, 0.5f, 0.5f);
            owned.SetTextureHDRVector(owned.FindTextureEntry(names.name), names, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
        }
        owned.ClearTextureID(view.GetTextureEntryAt(view.FindTextureEntry(names.name)).textureID);
        ShaderParameterSheet target(kMemGfxThread);
        target.CopyTexturePropertyFrom(names, view);
        ReadEveryFlatSheetProperty(target);
    }
    for (int32_t index = 0; index < view.GetSectionEnd(kShaderParamVector); ++index)
    {
        if (index < view.GetSectionBegin(kShaderParamVector))
            owned.SetFloat(view.GetNameID(index), 1.0f);
        else
            owned.SetVector(view.GetNameID(index), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
    }
    ReadEveryFlatSheetProperty(owned);

    ShaderParameterSheet blended(kMemGfxThread);
    blended.Lerp(view, owned, 0.5f);
    ReadEveryFlatSheetProperty(blended);
    blended.CopyFrom(view);
    ReadEveryFlatSheetProperty(blended);
    // A change to the viewing sheet copies its arrays first: the image itself stays as it was.
    view.SetFloat(view.GetCount() > 0 ? view.GetNameID(0) : 1, 3.0f);
    view.ComputeHash();
    ReadEveryFlatSheetProperty(view);
    QUELT_FUZZ_CHECK(std::memcmp(written.get(), image, size) == 0, "a change to a viewing sheet wrote into its image");
    return 0;
}
