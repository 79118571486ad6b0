/*
 * Connects the text module to scripts in both directions. Startup registers the families' internal
 * calls and then installs a function that font code can call when a texture is rebuilt; that
 * function looks up the managed method in the module's class table and invokes it with the font's
 * wrapper.
 */
#include "Runtime/Text/Scripting/TextRenderingBindings.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Text/Fonts/DynamicFontTexture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Scripting/FontBindings.h"
#include "Runtime/Text/Scripting/GUITextBindings.h"
#include "Runtime/Text/Scripting/TextGeneratorBindings.h"
#include "Runtime/Text/Scripting/TextMeshBindings.h"
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"

void RegisterTextRenderingBindings()
{
    RegisterGUITextBindings();
    RegisterTextMeshBindings();
    RegisterFontBindings();
    RegisterTextGeneratorBindings();
}

void InvokeFontTextureRebuiltInScripts(Font& font)
{
    if (!IsManagedRuntimeBound())
        return;
    ScriptingMethodPtr method = GetTextRenderingModuleClasses().invokeTextureRebuilt;
    if (method == nullptr)
        return;
    // The exception slot is local and not examined afterwards, so a failing script handler does
    // not stop the native caller.
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddEngineObject(GetOrCreateManagedWrapper(&font));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

void RegisterTextRenderingScriptBindings()
{
    RegisterTextRenderingBindings();
    SetFontScriptRebuiltFunction(&InvokeFontTextureRebuiltInScripts);
}
