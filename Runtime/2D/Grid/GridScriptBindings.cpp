// The internal calls of the managed GridLayout and Grid: the wrapper first, vectors by address,
// results through an out pointer. GridLayout's calls go through the layout's virtual operations,
// so a tilemap answers with its grid's values. A null wrapper, or one whose component is gone,
// raises the managed null-reference exception and changes nothing.
#include "Runtime/2D/Grid/CellSwizzle.h"
#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Grid/GridModule.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Turns a managed wrapper into its native component for the calls below. The pointer arrives as
// void*, so it is cast to Object* first and only then down to the component type, which lets the
// compiler apply any base-class offset. The downcast is unchecked: the managed class a call is
// registered under must match Component. The raise must not return, because the last line
// dereferences the pointer without another test.
template <class Component>
Component& ComponentOrRaise(ScriptingObjectPtr self)
{
    void* native = GetWrapperNativePointer(self);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *static_cast<Component*>(static_cast<Object*>(native));
}

// Accepts the wrapper of any GridLayout subclass, since the callers use virtual operations alone.
GridLayout& LayoutOrRaise(ScriptingObjectPtr self)
{
    return ComponentOrRaise<GridLayout>(self);
}

// Needs a wrapper whose native object really is a Grid. Another GridLayout subclass would pass the
// null test and then be misread, so only calls of the managed Grid may use this.
Grid& GridOrRaise(ScriptingObjectPtr self)
{
    return ComponentOrRaise<Grid>(self);
}

// The component is resolved before the assignment, so a raised exception leaves the caller's out
// value untouched. The out pointer itself is not tested and must be valid; the same holds for the
// other vector calls.
void GridLayout_INTERNAL_get_cellSize(ScriptingObjectPtr self, Vector3f* value)
{
    *value = LayoutOrRaise(self).GetCellSize();
}

void GridLayout_INTERNAL_get_cellGap(ScriptingObjectPtr self, Vector3f* value)
{
    *value = LayoutOrRaise(self).GetCellGap();
}

// An int32_t fits the return value, so the integer properties need no out pointer. The number is
// passed on raw, without a check that it names a known layout.
int32_t GridLayout_get_cellLayout(ScriptingObjectPtr self)
{
    return LayoutOrRaise(self).GetCellLayout();
}

int32_t GridLayout_get_cellSwizzle(ScriptingObjectPtr self)
{
    return LayoutOrRaise(self).GetCellSwizzle();
}

void GridLayout_INTERNAL_CALL_CellToLocal(ScriptingObjectPtr self, const Vector3Int* cell, Vector3f* value)
{
    *value = LayoutOrRaise(self).CellToLocal(*cell);
}

// Narrows a position to whole cells, so the out value is a Vector3Int. With a grid's default
// values x = -0.5 gives cell -1, and a coordinate beyond the integer range saturates.
void GridLayout_INTERNAL_CALL_LocalToCell(ScriptingObjectPtr self, const Vector3f* local, Vector3Int* value)
{
    *value = LayoutOrRaise(self).LocalToCell(*local);
}

void GridLayout_INTERNAL_CALL_CellToLocalInterpolated(ScriptingObjectPtr self, const Vector3f* cell, Vector3f* value)
{
    *value = LayoutOrRaise(self).CellToLocalInterpolated(*cell);
}

// Keeps the fraction that LocalToCell drops: with unit cells and no gap or swizzle, x = 2.5 stays
// 2.5.
void GridLayout_INTERNAL_CALL_LocalToCellInterpolated(ScriptingObjectPtr self, const Vector3f* local, Vector3f* value)
{
    *value = LayoutOrRaise(self).LocalToCellInterpolated(*local);
}

void GridLayout_INTERNAL_CALL_CellToWorld(ScriptingObjectPtr self, const Vector3Int* cell, Vector3f* value)
{
    *value = LayoutOrRaise(self).CellToWorld(*cell);
}

void GridLayout_INTERNAL_CALL_WorldToCell(ScriptingObjectPtr self, const Vector3f* world, Vector3Int* value)
{
    *value = LayoutOrRaise(self).WorldToCell(*world);
}

void GridLayout_INTERNAL_CALL_LocalToWorld(ScriptingObjectPtr self, const Vector3f* local, Vector3f* value)
{
    *value = LayoutOrRaise(self).LocalToWorld(*local);
}

void GridLayout_INTERNAL_CALL_WorldToLocal(ScriptingObjectPtr self, const Vector3f* world, Vector3f* value)
{
    *value = LayoutOrRaise(self).WorldToLocal(*world);
}

// The argument's type picks the single-cell overload, whose box leaves out the gap. The block
// overload, which takes an origin and a size, has no entry in the table below. The AABB is written
// whole, so the managed struct must have the same memory layout.
void GridLayout_INTERNAL_CALL_GetBoundsLocal(ScriptingObjectPtr self, const Vector3Int* cell, AABB* value)
{
    *value = LayoutOrRaise(self).GetBoundsLocal(*cell);
}

void GridLayout_INTERNAL_CALL_GetLayoutCellCenter(ScriptingObjectPtr self, Vector3f* value)
{
    *value = LayoutOrRaise(self).GetLayoutCellCenter();
}

void Grid_INTERNAL_get_cellSize(ScriptingObjectPtr self, Vector3f* value)
{
    *value = GridOrRaise(self).GetCellSize();
}

// Grid refuses a vector with a NaN or infinite component and keeps its old size, so managed code
// sees the change only by reading the property back.
void Grid_INTERNAL_set_cellSize(ScriptingObjectPtr self, const Vector3f* value)
{
    GridOrRaise(self).SetCellSize(*value);
}

void Grid_INTERNAL_get_cellGap(ScriptingObjectPtr self, Vector3f* value)
{
    *value = GridOrRaise(self).GetCellGap();
}

void Grid_INTERNAL_set_cellGap(ScriptingObjectPtr self, const Vector3f* value)
{
    GridOrRaise(self).SetCellGap(*value);
}

int32_t Grid_get_cellLayout(ScriptingObjectPtr self)
{
    return GridOrRaise(self).GetCellLayout();
}

// Any integer is stored, known or not; CheckConsistency is what later brings it back into range.
void Grid_set_cellLayout(ScriptingObjectPtr self, int32_t value)
{
    GridOrRaise(self).SetCellLayout(value);
}

int32_t Grid_get_cellSwizzle(ScriptingObjectPtr self)
{
    return GridOrRaise(self).GetCellSwizzle();
}

void Grid_set_cellSwizzle(ScriptingObjectPtr self, int32_t value)
{
    GridOrRaise(self).SetCellSwizzle(value);
}

// Static on the managed side, so there is no wrapper and nothing to raise. Swizzle 3 turns (1, 2,
// 3) into (2, 3, 1); an unknown value returns the vector unchanged.
void Grid_INTERNAL_CALL_Swizzle(int32_t swizzle, const Vector3f* position, Vector3f* value)
{
    *value = Swizzle(swizzle, *position);
}

// Undoes Swizzle for the same value: with 3, (2, 3, 1) becomes (1, 2, 3) again.
void Grid_INTERNAL_CALL_InverseSwizzle(int32_t swizzle, const Vector3f* position, Vector3f* value)
{
    *value = InverseSwizzle(swizzle, *position);
}

// One managed name and its native function. The function's type is erased, so nothing checks that
// its parameters agree with the managed declaration; change both sides together.
struct GridCall
{
    const char* name;
    const void* function;
};

// Joins adjacent string literals, so managedName must itself be a literal: "Grid::get_cellLayout"
// becomes "QueltEngine.Grid::get_cellLayout". A misspelt name still compiles.
#define QUELT_GRID_CALL(managedName, function) {"QueltEngine." managedName, reinterpret_cast<const void*>(&function)}

// In registration order.
const GridCall kGridCalls[] = {
    QUELT_GRID_CALL("GridLayout::INTERNAL_get_cellSize", GridLayout_INTERNAL_get_cellSize),
    QUELT_GRID_CALL("GridLayout::INTERNAL_get_cellGap", GridLayout_INTERNAL_get_cellGap),
    QUELT_GRID_CALL("GridLayout::get_cellLayout", GridLayout_get_cellLayout),
    QUELT_GRID_CALL("GridLayout::get_cellSwizzle", GridLayout_get_cellSwizzle),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_CellToLocal", GridLayout_INTERNAL_CALL_CellToLocal),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_LocalToCell", GridLayout_INTERNAL_CALL_LocalToCell),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_CellToLocalInterpolated", GridLayout_INTERNAL_CALL_CellToLocalInterpolated),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_LocalToCellInterpolated", GridLayout_INTERNAL_CALL_LocalToCellInterpolated),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_CellToWorld", GridLayout_INTERNAL_CALL_CellToWorld),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_WorldToCell", GridLayout_INTERNAL_CALL_WorldToCell),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_LocalToWorld", GridLayout_INTERNAL_CALL_LocalToWorld),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_WorldToLocal", GridLayout_INTERNAL_CALL_WorldToLocal),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_GetBoundsLocal", GridLayout_INTERNAL_CALL_GetBoundsLocal),
    QUELT_GRID_CALL("GridLayout::INTERNAL_CALL_GetLayoutCellCenter", GridLayout_INTERNAL_CALL_GetLayoutCellCenter),
    QUELT_GRID_CALL("Grid::INTERNAL_get_cellSize", Grid_INTERNAL_get_cellSize),
    QUELT_GRID_CALL("Grid::INTERNAL_set_cellSize", Grid_INTERNAL_set_cellSize),
    QUELT_GRID_CALL("Grid::INTERNAL_get_cellGap", Grid_INTERNAL_get_cellGap),
    QUELT_GRID_CALL("Grid::INTERNAL_set_cellGap", Grid_INTERNAL_set_cellGap),
    QUELT_GRID_CALL("Grid::get_cellLayout", Grid_get_cellLayout),
    QUELT_GRID_CALL("Grid::set_cellLayout", Grid_set_cellLayout),
    QUELT_GRID_CALL("Grid::get_cellSwizzle", Grid_get_cellSwizzle),
    QUELT_GRID_CALL("Grid::set_cellSwizzle", Grid_set_cellSwizzle),
    QUELT_GRID_CALL("Grid::INTERNAL_CALL_Swizzle", Grid_INTERNAL_CALL_Swizzle),
    QUELT_GRID_CALL("Grid::INTERNAL_CALL_InverseSwizzle", Grid_INTERNAL_CALL_InverseSwizzle),
};
#undef QUELT_GRID_CALL
} // namespace

void RegisterGridScriptBindings()
{
    // The names are string literals and live as long as the program, so the pointers passed on
    // stay valid after this loop.
    for (const GridCall& call : kGridCalls)
        RegisterInternalCall(call.name, call.function);
}
