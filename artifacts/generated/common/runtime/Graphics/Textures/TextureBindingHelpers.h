#pragma once
// What the texture families' bindings share: the readable check every pixel call makes first, the
// constructor bindings' make / refuse / link steps, the managed element classes of their arrays,
// and the truncation of a script rectangle's coordinates. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Texture;
class Object;
struct TypeRecord;

/// The message of a refused Texture2D, Cubemap or Texture3D creation.
inline constexpr const char* kTextureCreationRefusedMessage = "Failed to create texture because of invalid parameters.";

/// QueltException naming the texture when it is not readable; returns otherwise.
void TextureReadableOrRaise(const Texture& texture);

/// A new, reset object of the type for a constructor binding; null when the registry makes none.
Object* CreateScriptTextureOfType(const TypeRecord* type);
template<class Kind>
Kind* CreateScriptTexture()
{
    return static_cast<Kind*>(CreateScriptTextureOfType(Kind::GetClassTypeRecord()));
}
/// Destroys a texture whose storage was refused, so that nothing is left behind.
void DestroyRefusedScriptTexture(Texture& texture);
/// Links the managed object to the texture and applies the created-from-script state.
void FinishScriptTexture(ScriptingObjectPtr managed, Texture& texture);

/// The managed element classes of the texture arrays.
ScriptingClassPtr TextureColorClass();
ScriptingClassPtr TextureColor32Class();
ScriptingClassPtr TextureRectClass();

/// A script coordinate truncated toward zero, saturated to the 32-bit range (NaN reads as 0).
int32_t TruncateRectCoordinate(float value);
