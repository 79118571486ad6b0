/*
 * Keeps the current converter record in a slot constant-initialised to the built-in one, so the
 * getter has a record to return even during static initialisation; an installed record must
 * outlive its stay.
 */
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Formats/BuiltinImageConversion.h"

namespace
{
constinit SeamSlot<const ImageConversionServices*> g_ImageConversionServices{&kBuiltinImageConversionServices};
} // namespace

void SetImageConversionServices(const ImageConversionServices* services)
{
    g_ImageConversionServices.Set(services);
}

const ImageConversionServices& GetImageConversionServices()
{
    return *g_ImageConversionServices.Get();
}
