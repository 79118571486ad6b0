/*
 * Starts and stops the FreeType library that fonts share, routes its memory through the engine's
 * allocator, and supplies the default list of system font names. InitializeFontEngine and
 * CleanupFontEngine are a guarded pair around one static state, so a repeated call of either does
 * nothing and the engine can be started again after cleanup. The name list is created empty at
 * start and filled when first asked for.
 */
#include "Runtime/Text/Fonts/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Text/Fonts/GlyphRendering.h"
#include "Runtime/Text/Fonts/OSFontTable.h"

namespace
{
// Allocation and reallocation must use the same alignment, and all three hooks the same label,
// because a block from one is handed to the others.
constexpr size_t kFreeTypeAlignment = 16;

struct FontEngineState
{
    FT_Library library = nullptr;
    bool libraryCreated = false;
    bool initialized = false;
    dynamic_array<core::string>* defaultNames = nullptr;
};
// Changed without a lock.
FontEngineState s_Engine;
// The hook record of the library CreateFreeTypeLibrary made last: FreeType leaves it to its maker
// and keeps no public way back to it.
FT_Memory s_LibraryMemory = nullptr;

void* FreeTypeAlloc(FT_Memory, long size)
{
    return AllocateMemory(static_cast<size_t>(size), kFreeTypeAlignment, kMemFont, kAllocateOptionNone);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeMemory(block, kMemFont);
}

// The old size FreeType passes is not needed, since the allocator is given the block itself.
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return ReallocateMemory(block, static_cast<size_t>(newSize), kFreeTypeAlignment, kMemFont, kAllocateOptionNone);
}

// The list lives on the heap so that cleanup can return its memory at a chosen moment, not at
// static destruction.
void CreateFontNameLists()
{
    void* block = AllocateMemory(sizeof(dynamic_array<core::string>), alignof(dynamic_array<core::string>), kMemFont,
        kAllocateOptionNone);
    s_Engine.defaultNames = new (block) dynamic_array<core::string>(kMemFont);
}

void DestroyFontNameLists()
{
    if (s_Engine.defaultNames == nullptr)
        return;
    s_Engine.defaultNames->~dynamic_array<core::string>();
    FreeMemory(s_Engine.defaultNames, kMemFont);
    // Null makes GetDefaultOSFontNames fall back to its empty list and lets a later start create a
    // new one.
    s_Engine.defaultNames = nullptr;
}
} // namespace

int32_t CreateFreeTypeLibrary(FT_LibraryRec_*& library, const FT_MemoryRec_& hooks)
{
    // FreeType keeps the pointer to this record for the library's whole life, so the hooks are
    // copied to the heap; the caller's record may be a local.
    FT_Memory memory = static_cast<FT_Memory>(
        AllocateMemory(sizeof(FT_MemoryRec_), alignof(FT_MemoryRec_), kMemFont, kAllocateOptionReturnNullIfOutOfMemory));
    if (memory == nullptr)
    {
        ReportError("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    *memory = hooks;
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        // Callers can rely on a null library after this failure; the record is freed because no
        // library owns it.
        library = nullptr;
        FreeMemory(memory, kMemFont);
        return error;
    }
    // FT_New_Library gives a library with no modules, and without font drivers it could open no
    // font.
    FT_Add_Default_Modules(library);
    s_LibraryMemory = memory;
    return 0;
}

void DestroyFreeTypeLibrary(FT_LibraryRec_* library)
{
    if (library == nullptr)
        return;
    // FreeType frees its own blocks through the hooks during this call, so the record may only be
    // freed afterwards.
    FT_Done_Library(library);
    FreeMemory(s_LibraryMemory, kMemFont);
    s_LibraryMemory = nullptr;
}

void InitializeFontEngine()
{
    if (s_Engine.initialized)
        return;
    s_Engine.initialized = true;
    CreateFontNameLists();
    FT_MemoryRec_ hooks;
    hooks.user = nullptr;
    hooks.alloc = &FreeTypeAlloc;
    hooks.free = &FreeTypeFree;
    hooks.realloc = &FreeTypeRealloc;
    // Failure is reported but does not stop the start: the name list still works and
    // GetFreeTypeLibrary returns null.
    if (CreateFreeTypeLibrary(s_Engine.library, hooks) != 0)
        ReportError("Could not initialize FreeType");
    s_Engine.libraryCreated = true;
    // The first layout of a character record called its advance "width".
    RegisterFieldRename("CharacterInfo", "width", "advance");
}

void CleanupFontEngine()
{
    if (!s_Engine.initialized)
        return;
    // Released while the library still exists.
    ReleaseGlyphConversionBitmap();
    if (s_Engine.libraryCreated)
    {
        DestroyFreeTypeLibrary(s_Engine.library);
        s_Engine.library = nullptr;
        s_Engine.libraryCreated = false;
    }
    DestroyOSFontTable();
    DestroyFontNameLists();
    s_Engine.initialized = false;
}

// True does not promise a library; check GetFreeTypeLibrary for null as well.
bool IsFontEngineInitialized()
{
    return s_Engine.initialized;
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return s_Engine.library;
}

const dynamic_array<core::string>& GetDefaultOSFontNames()
{
    // Returned before the start and after cleanup, so callers always get a valid reference.
    static const dynamic_array<core::string> kNone(kMemFont);
    if (s_Engine.defaultNames == nullptr)
        return kNone;
    // Filled once per start. The returned reference lasts until CleanupFontEngine destroys the
    // list.
    if (s_Engine.defaultNames->empty())
    {
        static const char* const kNames[] = {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
            "Microsoft YaHei", "Gulim", "Malgun Gothic", "MS Gothic", "Nirmala UI", "FreeSans", "Droid Sans",
            "DejaVu Sans", "Liberation Sans", "WenQuanYi Micro Hei", "HYSong", "NanumGothic", "TakaoGothic",
            "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC", "Droid Sans Fallback",
            "LastResort"};
        for (const char* name : kNames)
            s_Engine.defaultNames->push_back(core::string(name, kMemFont));
    }
    return *s_Engine.defaultNames;
}
