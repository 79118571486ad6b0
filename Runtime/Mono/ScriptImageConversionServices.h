#pragma once
// What the ImageConversion script calls need of textures without the scripting layer knowing them:
// a texture's readability and name, its encoding into file bytes, and the loading of file bytes
// into it. The images subsystem installs these services; while none are installed the calls
// answer null or false. Main thread.
#include <cstddef>
#include <cstdint>

class Object;
template<typename T>
class dynamic_array;

struct ScriptImageConversionServices
{
    /// Whether the object is a texture the calls take (a Texture2D).
    bool (*isTexture2D)(Object& object) = nullptr;
    /// Whether scripts may read the texture's pixels; `name` receives its name for the message.
    bool (*isReadable)(Object& texture, const char*& name) = nullptr;
    /// The texture as file bytes appended to `output`: kind 0 PNG, 1 JPG (quality), 2 EXR (flags).
    bool (*encode)(Object& texture, dynamic_array<uint8_t>& output, int32_t kind, int32_t qualityOrFlags) = nullptr;
    /// PNG or JPEG bytes into the texture, then its upload; false only when nothing could be stored.
    bool (*loadImage)(Object& texture, const uint8_t* data, size_t size, bool noLongerReadable) = nullptr;
};

/// Installs the services (null: none). Main thread, start-up.
void SetScriptImageConversionServices(const ScriptImageConversionServices* services);
/// The installed services, or null while none are.
const ScriptImageConversionServices* GetScriptImageConversionServices();
