#pragma once
// The preset text of a material's inputs ("sbspresets", format version "1.0", one "presetinput"
// line per input) and its line-based reader, which recognises only what the writer produces.
// Names and strings are escaped as XML character references, so a quote, "&", "<", ">", ","
// or a line break inside them neither breaks the text nor adds inputs. Main thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"

/// The preset of the inputs of the material named `materialName`.
core::string WriteSubstancePreset(const char* materialName, const dynamic_array<SubstanceInput>& inputs);

/// The comma-separated pieces of the attribute `name` in `line` (unescaped), as the reader sees
/// them: an empty piece before a comma counts, a trailing empty one does not.
size_t GetPresetAttributeValues(std::vector<core::string>& values, const char* name, const char* line, size_t length);

/// Applies a preset's values to the inputs through `setInput` (the material's setter, with its
/// checks); false, nothing applied, when the first line lacks formatversion="1.0". Lines that do
/// not fit an input are skipped. The caller rebuilds the textures when this returns true.
bool ReadSubstancePreset(const char* text, const dynamic_array<SubstanceInput>& inputs,
    const std::function<void(const SubstanceInput& input, const SubstanceValue& value)>& setInput);
