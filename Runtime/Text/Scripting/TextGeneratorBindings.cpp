// The internal calls of TextGenerator: the native record's life, its population from a font and
// the script's settings, and what the population produced (counts, new arrays, or a script's
// List<T> filled in place). A missing record raises the null-reference exception "GetRef".
#include <cstdint>
#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Generators/TextGenerator.h"
#include "Runtime/Text/Scripting/ScriptColorConversion.h"
#include "Runtime/Text/Scripting/TextGeneratorBindings.h"
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"

namespace
{
// Callers get a reference and need no null test of their own: a generator whose record was never
// made by Init, or was already freed by Dispose, raises here before any field is read.
TextGenerator& RecordOrRaise(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<TextGenerator>(self);
}

// Undoes the placement new of TextGenerator_Init, so the destructor is called by hand and the
// block goes back under the label it was allocated with. The wrapper still holds the old address
// afterwards, and the caller has to connect it to something else.
void FreeRecord(TextGenerator* record)
{
    record->~TextGenerator();
    FreeMemory(record, kMemDefault);
}

// The list is refused before the generator is looked at; the whole native array is copied, as it
// stands, whether or not a population filled it.
template<class Record>
void FillList(ScriptingObjectPtr self, ScriptingObjectPtr list, ScriptingClassPtr elementClass,
    const dynamic_array<Record> TextGenerator::*array)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    // The member pointer picks which array of the record is copied, so one template serves
    // vertices, characters and lines.
    const dynamic_array<Record>& records = RecordOrRaise(self).*array;
    const uint32_t count = static_cast<uint32_t>(records.size());
    // Elements are stored below as whole Record values, so the native struct must have the same
    // size and field layout as the managed struct behind elementClass.
    ManagedListFill fill(list, elementClass, sizeof(Record), count);
    if (!fill.IsValid())
        return;
    for (uint32_t i = 0; i < count; ++i)
        *static_cast<Record*>(fill.ElementPtr(i)) = records[i];
    // Comes after the last element is written; the early return above skips it, so a fill that
    // could not start is not finished either.
    fill.Finish(count);
}

// Unlike FillList, this honours the populated flag: a record that is not populated gives a count
// of zero, whatever its array still holds.
template<class Record>
ScriptingArrayPtr NewRecordArray(const TextGenerator& record, ScriptingClassPtr elementClass, const dynamic_array<Record>& records,
    int32_t count)
{
    if (!record.populated)
        count = 0;
    return NewScriptingArrayFrom(elementClass, records.data(), count);
}

void TextGenerator_Init(ScriptingObjectPtr self)
{
    // A second Init on one generator would otherwise drop the first record unfreed.
    if (TextGenerator* earlier = static_cast<TextGenerator*>(GetWrapperNativePointer(self)))
        FreeRecord(earlier);
    void* block = AllocateMemory(sizeof(TextGenerator), alignof(TextGenerator), kMemDefault);
    // Replaces the address in the wrapper, which after a second Init still pointed at the record
    // freed above.
    ConnectWrapperToNative(self, new (block) TextGenerator());
}

void TextGenerator_Dispose_cpp(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    TextGenerator* record = static_cast<TextGenerator*>(GetWrapperNativePointer(self));
    // A generator that was never initialised, or was disposed before, has nothing to free, so
    // repeated calls do nothing.
    if (record == nullptr)
        return;
    FreeRecord(record);
    // Without this a second Dispose would free the same block again, and later calls would read
    // freed memory instead of raising.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

// Resolves the font and the record, converts the text and hands everything to
// TextGenerator::Populate. The result is the record's populated flag, while the error code goes
// straight through the script's pointer. Script booleans arrive as bytes, and any nonzero byte
// counts as true.
bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font,
    const ColorRGBAf* color, int32_t fontSize, int32_t fontStyle, float scaleFactor, float lineSpacing, float extentsX,
    float extentsY, float pivotX, float pivotY, uint8_t richText, uint8_t bestFit, int32_t minSize, int32_t maxSize,
    int32_t verticalOverflow, int32_t horizontalOverflow, uint8_t updateBounds, int32_t anchor, uint8_t keepOverflowingLines,
    uint8_t alignByGeometry, int32_t* error)
{
    const ColorRGBA32 packed = ScriptColorToRGBA32(*color);
    // The font is resolved before the generator, so when both are missing the exception is the
    // font's.
    Font& native = NativeOrRaise<Font>(font);
    TextGenerator& record = RecordOrRaise(self);
    const core::string utf8 = ScriptingStringToUTF8(text);
    record.Populate(utf8, &native.GetImpl(), packed, fontSize, fontStyle, scaleFactor, lineSpacing, richText != 0, bestFit != 0,
        minSize, maxSize, verticalOverflow, horizontalOverflow, updateBounds != 0, anchor, Vector2f(extentsX, extentsY),
        Vector2f(pivotX, pivotY), false, keepOverflowingLines != 0, alignByGeometry != 0, error);
    return record.populated;
}

void TextGenerator_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* value)
{
    const TextGenerator& record = RecordOrRaise(self);
    *value = Rectf(0.0f, 0.0f, record.extentsWidth, record.extentsHeight);
}

// Uses the record's own vertex counter, not the array size, and answers 0 until a population has
// succeeded.
int32_t TextGenerator_get_vertexCount(ScriptingObjectPtr self)
{
    const TextGenerator& record = RecordOrRaise(self);
    return record.populated ? record.vertexCount : 0;
}

void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, GetTextRenderingModuleClasses().uiVertex, &TextGenerator::vertices);
}

// Copies the smaller of the counter and the array size: with a counter of 400 and 396 stored
// vertices, 396 are returned. The size is a ceiling because the copy reads straight from the
// array's data.
ScriptingArrayPtr TextGenerator_GetVerticesArray(ScriptingObjectPtr self)
{
    const TextGenerator& record = RecordOrRaise(self);
    // The count never reaches past the vertices the array holds.
    const int32_t count = record.vertexCount < int32_t(record.vertices.size()) ? record.vertexCount : int32_t(record.vertices.size());
    return NewRecordArray(record, GetTextRenderingModuleClasses().uiVertex, record.vertices, count);
}

// The size of the character array, hidden behind the populated flag: leftovers in an unpopulated
// record count as 0, though GetCharactersInternal would still copy them.
int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self)
{
    const TextGenerator& record = RecordOrRaise(self);
    return record.populated ? static_cast<int32_t>(record.characters.size()) : 0;
}

void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, GetTextRenderingModuleClasses().uiCharInfo, &TextGenerator::characters);
}

ScriptingArrayPtr TextGenerator_GetCharactersArray(ScriptingObjectPtr self)
{
    const TextGenerator& record = RecordOrRaise(self);
    return NewRecordArray(record, GetTextRenderingModuleClasses().uiCharInfo, record.characters, int32_t(record.characters.size()));
}

int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self)
{
    const TextGenerator& record = RecordOrRaise(self);
    return record.populated ? static_cast<int32_t>(record.lines.size()) : 0;
}

void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, GetTextRenderingModuleClasses().uiLineInfo, &TextGenerator::lines);
}

ScriptingArrayPtr TextGenerator_GetLinesArray(ScriptingObjectPtr self)
{
    const TextGenerator& record = RecordOrRaise(self);
    return NewRecordArray(record, GetTextRenderingModuleClasses().uiLineInfo, record.lines, int32_t(record.lines.size()));
}

// Not tied to the populated flag, unlike the counts: the stored value is returned as it stands.
int32_t TextGenerator_get_fontSizeUsedForBestFit(ScriptingObjectPtr self)
{
    return RecordOrRaise(self).fontSizeUsedForBestFit;
}
} // namespace

#include "TextGeneratorBindings.gen.h"
