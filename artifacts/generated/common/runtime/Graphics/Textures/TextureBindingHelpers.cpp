/*
 * Gives the texture bindings one way to create a native texture and tie it to its managed object.
 * A binding makes a reset object, asks it for storage, then either destroys it or links it last.
 * Class lookups go through the core class table by row, and script floats are clamped before they
 * become integers.
 */
#include "artifacts/generated/common/runtime/Graphics/Textures/TextureBindingHelpers.h"

#include <cmath>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Rows of the core class table that no enumerator names yet.
constexpr int kTextureBindingColor32Row = 37;
constexpr int kTextureBindingRectRow = 112;
} // namespace

void TextureReadableOrRaise(const Texture& texture)
{
    if (texture.IsReadable())
        return;
    RaiseQueltException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                        "the texture readable in the Texture Import Settings.",
        texture.GetName());
}

Object* CreateScriptTextureOfType(const TypeRecord* type)
{
    Object* object = CreateObjectOfType(type);
    if (object != nullptr)
        object->Reset();
    return object;
}

void DestroyRefusedScriptTexture(Texture& texture)
{
    DestroyObjectInstance(&texture);
}

void FinishScriptTexture(ScriptingObjectPtr managed, Texture& texture)
{
    CreateManagedWrapperOfClass(managed, &texture);
    texture.ApplyLoadedState(4);
}

ScriptingClassPtr TextureColorClass()
{
    return GetCoreScriptingClasses().Class(kCoreRowColor);
}

ScriptingClassPtr TextureColor32Class()
{
    return GetCoreScriptingClasses().Class(kTextureBindingColor32Row);
}

ScriptingClassPtr TextureRectClass()
{
    return GetCoreScriptingClasses().Class(kTextureBindingRectRow);
}

int32_t TruncateRectCoordinate(float value)
{
    // NaN fails both comparisons below and would reach the cast, where its result is undefined.
    if (std::isnan(value))
        return 0;
    // The float constant rounds to 2147483648, so this catches exactly 2^31, which the cast could
    // not represent.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
