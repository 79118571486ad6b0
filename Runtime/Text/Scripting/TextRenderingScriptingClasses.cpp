/*
 * Keeps one lazily made table of managed classes for the text module. The first access allocates
 * and fills it, then registers the fill and release functions so that both can be run again around
 * a domain reload.
 */
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
constexpr const char* kTextNamespace = "QueltEngine";

TextRenderingModuleClasses* s_TextRenderingModuleClasses = nullptr;

ScriptingClassPtr TextClass(const char* name)
{
    return FindScriptingClass(kTextRenderingModuleAssemblyName, kTextNamespace, name);
}
} // namespace

void FillTextRenderingModuleClasses()
{
    TextRenderingModuleClasses* table = s_TextRenderingModuleClasses;
    // An existing table is refilled in place, so references handed out earlier keep pointing at
    // valid memory.
    if (table == nullptr)
        table = static_cast<TextRenderingModuleClasses*>(AllocateMemory(sizeof(TextRenderingModuleClasses), 16, kMemScriptManager));
    // Zeroed before the lookups, so no handle from an earlier fill survives in the table.
    std::memset(table, 0, sizeof(*table));
    s_TextRenderingModuleClasses = table;
    table->characterInfo = TextClass("CharacterInfo");
    // A game whose scripts leave the text module's assembly out has no Font class, and no fault:
    // only a Font without the method is reported.
    table->invokeTextureRebuilt = TextClass("Font") != nullptr
        ? FindScriptingMethodOrError(kTextRenderingModuleAssemblyName, kTextNamespace, "Font", "InvokeTextureRebuilt_Internal")
        : nullptr;
    table->textGenerator = TextClass("TextGenerator");
    table->uiCharInfo = TextClass("UICharInfo");
    table->uiLineInfo = TextClass("UILineInfo");
    table->uiVertex = TextClass("UIVertex");
}

void ClearTextRenderingModuleClasses()
{
    FreeMemory(s_TextRenderingModuleClasses, kMemScriptManager);
    // The null pointer is what makes the next access allocate and fill again.
    s_TextRenderingModuleClasses = nullptr;
}

const TextRenderingModuleClasses& GetTextRenderingModuleClasses()
{
    if (s_TextRenderingModuleClasses == nullptr)
    {
        FillTextRenderingModuleClasses();
        // Registered only on the path that found no table, so ordinary accesses cost a null test.
        RegisterScriptingClassesCleanup(&FillTextRenderingModuleClasses, &ClearTextRenderingModuleClasses);
    }
    return *s_TextRenderingModuleClasses;
}
