// The internal calls of the managed ImageConversion class (a texture into PNG, JPG or EXR bytes,
// PNG or JPEG bytes into a texture) and the image-conversion module that registers them after the
// core rows. The texture work is the images subsystem's, reached through its services.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Assets/ImageConversionModule.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptImageConversionServices.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The texture of a wrapper; NullReferenceException for a null wrapper or native texture.
Object& ImageConversionTextureOrRaise(ScriptingObjectPtr texture)
{
    Object& native = NativeOrRaise<Object>(texture);
    const ScriptImageConversionServices* services = GetScriptImageConversionServices();
    if (services == nullptr || services->isTexture2D == nullptr || !services->isTexture2D(native))
        RaiseNullReferenceException();
    return native;
}

ScriptingArrayPtr ImageConversionEncode(ScriptingObjectPtr texture, int32_t kind, int32_t qualityOrFlags)
{
    Object& native = ImageConversionTextureOrRaise(texture);
    const ScriptImageConversionServices& services = *GetScriptImageConversionServices();
    const char* name = "";
    if (services.isReadable == nullptr || !services.isReadable(native, name))
        RaiseQueltException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
                            "make the texture readable in the Texture Import Settings.",
            name != nullptr ? name : "");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (services.encode == nullptr || !services.encode(native, bytes, kind, qualityOrFlags))
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().byte, 1, static_cast<uint32_t>(bytes.size()));
    if (array != nullptr && !bytes.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

ScriptingArrayPtr ImageConversion_EncodeToPNG(ScriptingObjectPtr texture)
{
    return ImageConversionEncode(texture, 0, 0);
}

ScriptingArrayPtr ImageConversion_EncodeToJPG(ScriptingObjectPtr texture, int32_t quality)
{
    return ImageConversionEncode(texture, 1, std::clamp(quality, 0, 100));
}

ScriptingArrayPtr ImageConversion_EncodeToEXR(ScriptingObjectPtr texture, int32_t flags)
{
    return ImageConversionEncode(texture, 2, flags);
}

bool ImageConversion_LoadImage(ScriptingObjectPtr texture, ScriptingArrayPtr data, bool markNonReadable)
{
    Object& native = ImageConversionTextureOrRaise(texture);
    // A null array has no length to read: the call is refused as a null reference.
    if (data == nullptr)
        RaiseNullReferenceException();
    const int length = GetScriptingArrayLength(data);
    const auto* bytes = static_cast<const uint8_t*>(GetScriptingArrayElementPtr(data, 0, 1));
    const ScriptImageConversionServices& services = *GetScriptImageConversionServices();
    return services.loadImage != nullptr && services.loadImage(native, bytes, size_t(std::max(length, 0)), markNonReadable);
}

#include "ImageConversionBindings.gen.h"

void InitializeImageConversionModule()
{
}

void CleanupImageConversionModule()
{
}

struct ImageConversionModuleInstallation
{
    ImageConversionModuleInstallation() { SetModuleRegistrationHook(kModuleSlotImageConversion, &RegisterImageConversionModule); }
};
ImageConversionModuleInstallation s_ImageConversionModuleInstallation;
} // namespace

void RegisterImageConversionModule()
{
    ModuleCallbacks& modules = GetModuleCallbacks();
    modules.registerScriptBindings.Register(&RegisterImageConversionBindings);
    modules.initialize.Register(&InitializeImageConversionModule);
    modules.cleanup.Register(&CleanupImageConversionModule);
}
