// The internal calls of the webcam texture: the receiver first (a wrapper without its texture
// raises a null reference and does nothing else), then the texture's own operation. Raising
// unwinds no destructor, so nothing with one is alive when a call may raise.
#include "Modules/Audio/Public/Bindings/WebCamTextureBindings.h"

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/Movies/WebCamTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Each call resolves its managed receiver through WebCamOf and passes the work to the native
// texture, converting strings and arrays on the way. Creation is the exception, since it gives the
// wrapper its texture, and the device list needs no receiver. Where a call has more to do, the
// receiver is resolved on a line of its own first, so a dead wrapper raises before strings are
// converted or arrays allocated. Pixel calls answer null for a request they refuse and an empty
// array for one with no pixels.
WebCamTexture& WebCamOf(ScriptingObjectPtr self)
{
    WebCamTexture* texture = NativeOf<WebCamTexture>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    // Reached only with a texture, because raising leaves the function and does not come back
    // here.
    return *texture;
}

// The managed WebCamDevice: a string reference, then the flags.
struct ManagedWebCamDevice
{
    // Array elements are written through this struct, so field order and size must match the
    // managed one. On a 64-bit runtime that is 8 bytes of reference, 4 of flags and 4 of padding.
    ScriptingObjectPtr name;
    int32_t flags;
};

// The receiver has no texture yet, so it is not resolved through WebCamOf, which would raise.
void WebCamTexture_Internal_CreateWebCamTexture(ScriptingObjectPtr self, ScriptingStringPtr device, int32_t requestedWidth,
    int32_t requestedHeight, int32_t maxFramerate)
{
    WebCamTexture* texture = nullptr;
    {
        // The inner block ends the string's life before the wrapper is bound below; only the plain
        // pointer leaves it.
        const core::string name = ScriptingStringToUTF8(device);
        texture = WebCamTexture::Create(name, requestedWidth, requestedHeight, float(maxFramerate));
    }
    // When creation gives null the wrapper stays without a texture, and later calls on it raise a
    // null reference.
    if (texture != nullptr)
        CreateManagedWrapperOfClass(self, texture);
}

void WebCamTexture_INTERNAL_CALL_Play(ScriptingObjectPtr self)
{
    WebCamOf(self).Play();
}

void WebCamTexture_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    WebCamOf(self).Pause();
}

void WebCamTexture_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    WebCamOf(self).Stop();
}

bool WebCamTexture_get_isPlaying(ScriptingObjectPtr self)
{
    return WebCamOf(self).IsPlaying();
}

ScriptingStringPtr WebCamTexture_get_deviceName(ScriptingObjectPtr self)
{
    const WebCamTexture& texture = WebCamOf(self);
    return EngineStringToScriptingString(texture.GetDeviceName());
}

void WebCamTexture_set_deviceName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Kept apart from the next line so that the receiver is settled before the converted name
    // exists. In a single expression a raise could skip that string's destructor.
    WebCamTexture& texture = WebCamOf(self);
    texture.SetDeviceName(ScriptingStringToUTF8(name));
}

float WebCamTexture_get_requestedFPS(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetRequestedFPS();
}

void WebCamTexture_set_requestedFPS(ScriptingObjectPtr self, float fps)
{
    WebCamOf(self).SetRequestedFPS(fps);
}

int32_t WebCamTexture_get_requestedWidth(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetRequestedWidth();
}

void WebCamTexture_set_requestedWidth(ScriptingObjectPtr self, int32_t width)
{
    WebCamOf(self).SetRequestedWidth(width);
}

int32_t WebCamTexture_get_requestedHeight(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetRequestedHeight();
}

void WebCamTexture_set_requestedHeight(ScriptingObjectPtr self, int32_t height)
{
    WebCamOf(self).SetRequestedHeight(height);
}

ScriptingArrayPtr WebCamTexture_get_devices()
{
    const ScriptingClassPtr deviceClass = GetAudioModuleScriptingClasses().webCamDevice;
    // Without the managed class there is no element type to allocate, so the script gets null. A
    // machine with no cameras gets an empty array instead.
    if (deviceClass == nullptr)
        return nullptr;
    dynamic_array<WebCamDevice> devices(kMemWebCam);
    WebCamTexture::GetDevices(devices);
    ScriptingArrayPtr array = NewScriptingArray(deviceClass, sizeof(ManagedWebCamDevice), uint32_t(devices.size()));
    for (size_t i = 0; i < devices.size(); ++i)
    {
        auto* element = static_cast<ManagedWebCamDevice*>(GetScriptingArrayElementPtr(array, int(i), sizeof(ManagedWebCamDevice)));
        // The name is a managed reference inside a managed array, so it is stored through the
        // runtime's setter to keep the garbage collector informed. The flags are a plain integer
        // and need no such care.
        SetScriptingReferenceAt(&element->name, reinterpret_cast<ScriptingObjectPtr>(EngineStringToScriptingString(devices[i].name)));
        element->flags = devices[i].flags;
    }
    return array;
}

// The colour is returned through the pointer; if the receiver raises, nothing has been written to
// it.
void WebCamTexture_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* value)
{
    *value = WebCamOf(self).GetPixel(x, y);
}

ScriptingArrayPtr WebCamTexture_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    const WebCamTexture& texture = WebCamOf(self);
    int32_t count = 0;
    // The block size is checked before anything is allocated: 4 by 3 gives a count of 12, and a
    // refused size returns null.
    if (!WebCamTexture::CountBlockPixels(blockWidth, blockHeight, count))
        return nullptr;
    const ScriptingClassPtr colorClass = FindQueltEngineClass("Color");
    if (colorClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(colorClass, sizeof(ColorRGBAf), uint32_t(count));
    // An empty array has no element 0 to point at, so a count of zero skips the read and returns
    // the array as it is.
    if (count > 0)
        texture.ReadPixels(x, y, blockWidth, blockHeight,
            static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(array, 0, sizeof(ColorRGBAf))));
    return array;
}

// A script may pass its own array to be filled in place and handed back, which saves an allocation
// per call. With null a new array is made, one element per pixel.
ScriptingArrayPtr WebCamTexture_GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    const WebCamTexture& texture = WebCamOf(self);
    if (colors != nullptr)
    {
        // An array of unsuitable length is refused before any write, so the script's data stays as
        // it was.
        if (!texture.CheckPixels32Length(GetScriptingArrayLength(colors)))
            return nullptr;
    }
    else
    {
        const ScriptingClassPtr colorClass = FindQueltEngineClass("Color32");
        if (colorClass == nullptr)
            return nullptr;
        // Both sides are made unsigned before multiplying; 640 by 480 gives 307200 elements.
        colors = NewScriptingArray(colorClass, sizeof(ColorRGBA32), uint32_t(texture.GetWidth()) * uint32_t(texture.GetHeight()));
    }
    // Read from the array itself, so that one path serves both the script's array and a new one.
    const int length = GetScriptingArrayLength(colors);
    if (length > 0)
        texture.ReadPixels32(static_cast<ColorRGBA32*>(GetScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBA32))), length);
    return colors;
}

int32_t WebCamTexture_get_videoRotationAngle(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetVideoRotationAngle();
}

bool WebCamTexture_get_videoVerticallyMirrored(ScriptingObjectPtr self)
{
    return WebCamOf(self).IsVideoVerticallyMirrored();
}

bool WebCamTexture_get_didUpdateThisFrame(ScriptingObjectPtr self)
{
    return WebCamOf(self).DidUpdateThisFrame();
}
} // namespace

#include "WebCamTextureBindings.gen.h"
