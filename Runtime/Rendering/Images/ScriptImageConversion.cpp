// The images subsystem's side of the ImageConversion script calls: the texture services their
// bindings call, installed at runtime initialisation and withdrawn at clean-up.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ScriptImageConversionServices.h"
#include "Runtime/Rendering/Images/LoadImage.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Gives the script bindings their access to Texture2D through a table of four functions. The table
// is published at runtime initialisation and replaced by null at clean-up. The type test matters
// to the other three, which cast the object without checking it.
bool ScriptImageIsTexture2D(Object& object)
{
    return object.IsDerivedFrom(*Texture2D::GetClassTypeRecord());
}

// The name is set whether or not the texture is readable.
bool ScriptImageIsReadable(Object& texture, const char*& name)
{
    Texture2D& texture2D = static_cast<Texture2D&>(texture);
    name = texture2D.NamedObject::GetName();
    return texture2D.IsReadable();
}

bool ScriptImageEncode(Object& texture, dynamic_array<uint8_t>& output, int32_t kind, int32_t qualityOrFlags)
{
    return static_cast<Texture2D&>(texture).EncodeTo(output, kind, qualityOrFlags);
}

bool ScriptImageLoad(Object& texture, const uint8_t* data, size_t size, bool noLongerReadable)
{
    Texture2D& texture2D = static_cast<Texture2D&>(texture);
    // The compression is chosen from the texture as it stands before the load.
    return LoadImageAndUpload(texture2D, data, size, LoadImageCompressionFor(texture2D), noLongerReadable);
}

// Filled by position, so the entries must keep the order of the struct's members.
constexpr ScriptImageConversionServices kScriptImageConversionServices = {
    &ScriptImageIsTexture2D,
    &ScriptImageIsReadable,
    &ScriptImageEncode,
    &ScriptImageLoad,
};

void InstallScriptImageConversionServices(void*)
{
    SetScriptImageConversionServices(&kScriptImageConversionServices);
}

void RemoveScriptImageConversionServices(void*)
{
    SetScriptImageConversionServices(nullptr);
}

// Constructed during static initialisation, which registers the pair without any explicit call.
RegisterRuntimeInitializeAndCleanup s_ScriptImageConversionRegistration(&InstallScriptImageConversionServices,
    &RemoveScriptImageConversionServices, 0);
} // namespace
