// Texture2D::EncodeTo: level 0 of a readable texture's CPU copy through one of the image encoders.
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Refuses block-compressed formats, then takes a view of the texture's top level and passes it to
// the PNG, JPG or EXR encoder chosen by kind. The format check comes first, so an unsupported
// texture never reaches the image look-up. Each way of failing logs one error tied to the
// texture's instance ID and returns false.
void ReportEncodingError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

const char* EncodingKindName(int32_t kind)
{
    switch (kind)
    {
    case kImageEncodingPNG: return "PNG";
    case kImageEncodingJPG: return "JPG";
    default: return "EXR";
    }
}
} // namespace

bool Texture2D::EncodeTo(dynamic_array<uint8_t>& output, int32_t kind, int32_t qualityOrFlags)
{
    const int32_t format = GetEffectiveFormat();
    if (IsCompressedTextureFormat(format))
    {
        ReportEncodingError(
            "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.",
            GetInstanceID());
        return false;
    }
    AtlasImageView level;
    if (!GetWritableImageView(level, 0, 0))
    {
        ReportEncodingError("Unable to retrieve image reference", GetInstanceID());
        return false;
    }
    const ImageView image {level.format, level.width, level.height, level.rowBytes, level.data};
    bool encoded = false;
    // qualityOrFlags changes meaning with the kind: JPG takes it as its quality, EXR as unsigned
    // flag bits, and PNG ignores it.
    switch (kind)
    {
    case kImageEncodingPNG: encoded = EncodeImageToPNG(image, output); break;
    case kImageEncodingJPG: encoded = EncodeImageToJPG(image, output, qualityOrFlags); break;
    case kImageEncodingEXR:
        if (!FormatIsHighRange(format))
        {
            ReportEncodingError(
                "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.",
                GetInstanceID());
            // Returning here keeps the general message below from being logged on top of this
            // specific one.
            return false;
        }
        encoded = EncodeImageToEXR(image, output, uint32_t(qualityOrFlags));
        break;
    // An unknown kind leaves encoded false and so ends in the failure report.
    default: break;
    }
    if (!encoded)
    {
        // The formatted string is a temporary that lives until the call returns, so its c_str()
        // pointer must not be kept longer.
        ReportEncodingError(FormatString("Failed to encode to %s", EncodingKindName(kind)).c_str(), GetInstanceID());
        return false;
    }
    return true;
}
