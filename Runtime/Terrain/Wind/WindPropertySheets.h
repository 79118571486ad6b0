#pragma once
// The property sheets that carry a tree's wind to its shaders. A full sheet holds the float
// "_WindEnabled" and the fifteen "_ST_Wind*" vectors of the wind's shader-value table (61 values);
// a reduced one holds "_WindEnabled", "_ST_WindVector", "_ST_WindGlobal" and
// "_ST_WindBranchAdherences" (13 values). The sheet keeps floats and vectors in sections of their
// own with vector values aligned to 16 bytes, so the values are written through each property's
// own value pointer, never as one run of floats. Main thread, as the wind runtime.
#include <cstdint>

class ShaderParameterSheet;
class SpeedTreeWind;
struct TreeWindState;

/// The interned ids of the wind's property names, in the order "_ST_WindVector" ...
/// "_ST_WindFrondRipple" (the shader-value table's order), "_ST_WindAnimation" (interned only:
/// no sheet holds it), "_WindEnabled".
enum WindPropertyName : int32_t
{
    kWindPropertyVectorFirst = 0,
    kWindPropertyAnimation = 15,
    kWindPropertyEnabled = 16,
    kWindPropertyNameCount = 17,
};
int32_t GetWindPropertyNameID(int32_t name);

/// Empties the sheet (keeping its storage) and lays it out as a full or reduced wind sheet with
/// every value 0.
void SetupWindPropertySheet(ShaderParameterSheet& sheet, bool reduced);
/// With a wind: "_WindEnabled" 1 and the wind's values, the clock components taken from the
/// tree's own clocks in `state` (a reduced sheet's "_ST_WindGlobal".x is always 0). Without one:
/// every value 0, skipped when the sheet's hash shows it is the empty sheet already. The hash is
/// recomputed after a change. A sheet without the layout is laid out first.
void FillWindPropertySheet(ShaderParameterSheet& sheet, bool reduced, const SpeedTreeWind* wind,
    const TreeWindState& state);
/// Lays `destination` out as a reduced sheet holding the reduced values of the full sheet
/// `source` ("_ST_WindGlobal".x 0); zeros when `source` is not a full wind sheet. The caller
/// recomputes the hash.
void CopyReducedWindPropertySheet(ShaderParameterSheet& destination, const ShaderParameterSheet& source);

/// Frees the copy of the last filled sheet that spares the hashing of equal fills; the wind
/// runtime's shutdown calls it.
void ReleaseWindSheetHashCopy();

/// The hash of the empty full (reduced false) or reduced sheet, as the wind runtime's start-up
/// computed it.
uint32_t GetEmptyWindSheetHash(bool reduced);
/// Computes both empty-sheet hashes on a temporary sheet; the wind runtime's start-up calls it
/// once the property names are interned.
void ComputeEmptyWindSheetHashes();
