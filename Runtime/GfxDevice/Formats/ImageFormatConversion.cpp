/*
 * Hands image conversion to an installed converter and turns its absence or refusal into a cleared
 * destination, an error log entry and a false result. A separate function logs the warning about
 * decompression and converts nothing itself.
 */
#include "Runtime/GfxDevice/Formats/ImageFormatConversion.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/Memory/Text/FormatString.h"

bool ConvertImageFormat(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth)
{
    const ImageConversionServices& services = GetImageConversionServices();
    if (services.convertImageFormat != nullptr &&
        services.convertImageFormat(sourceFormat, source, destinationFormat, destination, width, height, depth))
        return true;
    // A missing converter and one that returned false both end here, so anything a failed attempt
    // wrote is cleared too. A dimension of zero or less gives size 0 and clears nothing.
    std::memset(destination, 0, ComputeImageSize(width, height, depth, destinationFormat));
    const core::string message = FormatString("ConvertImageFormat: no conversion from graphics format %d to graphics format %d",
        int32_t(sourceFormat), int32_t(destinationFormat));
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

void ReportFormatDecompression(GraphicsFormat format)
{
    const char* name = GetGraphicsFormatDesc(format).name;
    // An empty or null name becomes "This", so the sentence still reads properly and the number
    // identifies the format.
    const core::string message = FormatString("%s texture format (graphics format %d) is not supported on this device; the texture is decompressed",
        name != nullptr && name[0] != '\0' ? name : "This", int32_t(format));
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning);
}
