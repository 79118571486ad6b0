// The internal calls of TerrainData, over the asset and its heightmap, detail, tree and splat
// databases. Scripts hand in rectangles and arrays: every rectangle and array is checked against
// the data it reaches before anything is read or written, so a bad one raises and changes nothing.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainDataBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptRecords.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptingClasses.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
// Gives scripts access to a terrain data asset and the databases inside it. DataOrRaise turns the
// receiver into a TerrainData, from which each call picks the heightmap, detail, tree or splat
// database and reads or changes it in place. Numbers and tree instances cross as blocks of memory,
// so array shape and element size have to match the native layout. Prototypes are converted one at
// a time by the script-record helpers into a temporary list, which then replaces the stored one in
// a single call. Two-dimensional arrays are [height, width], and alphamaps add the layer as the
// last dimension.
constexpr const char* kHeightsOutOfBounds = "Trying to access out-of-bounds terrain height information.";

// The limits scripts are told; the databases keep to the same ones.
static_assert(Heightmap::kMaxResolution == 34816);
// The limit getters below return these constants directly, so a changed limit stops the build here
// before scripts are told a different number.
static_assert(kMinDetailPatchSamples == 8 && kMaxDetailPatchSamples == 1000 && kMaxDetailPatchCount == 10000);

// The common way in from a script receiver. Where a method calls it matters: argument checks
// placed before it raise first, so they win over the missing-receiver exception.
TerrainData& DataOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<TerrainData>(self);
}

// The element class for the height and alphamap arrays. A managed Single is a 32-bit float, which
// is why it is paired with sizeof(float) wherever an array is made.
ScriptingClassPtr SingleClass()
{
    return GetManagedRuntimeApi().mono_get_single_class();
}

// The element class for the detail layer and supported layer arrays, paired with int32_t elements
// on the native side.
ScriptingClassPtr Int32Class()
{
    return GetManagedRuntimeApi().mono_get_int32_class();
}

/// Whether a managed array has exactly these dimensions (outermost first).
bool HasDimensions(ScriptingArrayPtr array, std::initializer_list<int64_t> lengths)
{
    // The rank is compared first, so that the loop asks only for dimensions the array has. A flat
    // array of 12 elements therefore does not match {3, 4}, although the element count is the
    // same.
    if (GetScriptingArrayRank(array) != int(lengths.size()))
        return false;
    int dimension = 0;
    // Lengths are compared in order, so {3, 4} accepts a [3, 4] array and refuses a [4, 3] one.
    for (int64_t length : lengths)
        if (GetScriptingArrayDimensionLength(array, dimension++) != length)
            return false;
    return true;
}

int32_t TerrainData_Internal_GetMaximumResolution()
{
    return Heightmap::kMaxResolution;
}
int32_t TerrainData_Internal_GetMinimumDetailResolutionPerPatch()
{
    return kMinDetailPatchSamples;
}
int32_t TerrainData_Internal_GetMaximumDetailResolutionPerPatch()
{
    return kMaxDetailPatchSamples;
}
int32_t TerrainData_Internal_GetMaximumDetailPatchCount()
{
    return kMaxDetailPatchCount;
}
int32_t TerrainData_Internal_GetMinimumAlphamapResolution()
{
    return kMinSplatMapResolution;
}
int32_t TerrainData_Internal_GetMaximumAlphamapResolution()
{
    return kMaxSplatMapResolution;
}
// Base maps share their limits with the alphamaps: both pairs of getters return the same two splat
// map constants.
int32_t TerrainData_Internal_GetMinimumBaseMapResolution()
{
    return kMinSplatMapResolution;
}
int32_t TerrainData_Internal_GetMaximumBaseMapResolution()
{
    return kMaxSplatMapResolution;
}

// Creation and users.

void TerrainData_Internal_Create(ScriptingObjectPtr self)
{
    // The factory returns a general object, and the cast holds because the type record passed in
    // is that of TerrainData itself.
    auto* data = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    if (data == nullptr)
        RaiseNullReferenceException();
    // The new object is reset before its heightmap is touched, so the resolution call works on
    // reset data and its effect is not overwritten by the reset.
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    // Binds the script object, which already exists, to the new native one. Until this has run,
    // self has no native data that the other calls could resolve.
    CreateManagedWrapperOfClass(self, data);
    // Comes last, when the data has been reset, its heightmap has been set up and the wrapper is
    // bound.
    data->ApplyLoadedState(4);
}

// Only the receiver is required. A missing user is resolved to null and handed to the asset as
// such, here and in the add and remove calls below.
bool TerrainData_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    return DataOrRaise(self).HasUser(NativeOrNull<GameObject>(user));
}
void TerrainData_AddUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    DataOrRaise(self).AddUser(NativeOrNull<GameObject>(user));
}
void TerrainData_RemoveUser(ScriptingObjectPtr self, ScriptingObjectPtr user)
{
    DataOrRaise(self).RemoveUser(NativeOrNull<GameObject>(user));
}

// The heightmap.

int32_t TerrainData_get_heightmapWidth(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetHeightmap().GetWidth();
}
int32_t TerrainData_get_heightmapHeight(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetHeightmap().GetHeight();
}
int32_t TerrainData_get_Internal_heightmapResolution(ScriptingObjectPtr self)
{
    // Resolution is the heightmap's width, so this and heightmapWidth give the same number.
    return DataOrRaise(self).GetHeightmap().GetWidth();
}
void TerrainData_set_Internal_heightmapResolution(ScriptingObjectPtr self, int32_t resolution)
{
    DataOrRaise(self).GetHeightmap().SetResolution(resolution);
}
void TerrainData_INTERNAL_get_heightmapScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = DataOrRaise(self).GetHeightmap().GetScale();
}
void TerrainData_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = DataOrRaise(self).GetHeightmap().GetSize();
}
void TerrainData_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    DataOrRaise(self).GetHeightmap().SetSize(*value);
}
void TerrainData_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    // The bounds of the asset are read as those of patch 0, 0 at level GetLevels(); they are not
    // computed here from the size.
    const Heightmap& heightmap = DataOrRaise(self).GetHeightmap();
    *value = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
}
float TerrainData_get_thickness(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetHeightmap().GetThickness();
}
void TerrainData_set_thickness(ScriptingObjectPtr self, float value)
{
    DataOrRaise(self).GetHeightmap().SetThickness(value);
}
float TerrainData_GetHeight(ScriptingObjectPtr self, int32_t x, int32_t y)
{
    return DataOrRaise(self).GetHeightmap().GetHeight(x, y);
}
float TerrainData_GetInterpolatedHeight(ScriptingObjectPtr self, float x, float y)
{
    return DataOrRaise(self).GetHeightmap().GetInterpolatedHeight(x, y);
}

// Copies a rectangle of height samples into a new managed array. Both failures raise the same
// message, and the array is created only after the whole rectangle has been accepted.
ScriptingArrayPtr TerrainData_GetHeights(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    // The rectangle's own form is checked before the receiver, its fit to the heightmap after.
    if (yBase < 0 || xBase < 0 || width < 0 || height < 0 || int64_t(xBase) + width < 0 || int64_t(yBase) + height < 0)
        RaiseArgumentException("%s", kHeightsOutOfBounds);
    const Heightmap& heightmap = DataOrRaise(self).GetHeightmap();
    // The sums are made in 64 bits, because a large base plus a width could overflow 32 bits and
    // slip past the test. On a heightmap 513 wide, xBase 500 with width 13 ends exactly at the
    // edge and is accepted, while width 14 raises.
    if (int64_t(xBase) + width > heightmap.GetWidth() || int64_t(yBase) + height > heightmap.GetHeight())
        RaiseArgumentException("%s", kHeightsOutOfBounds);
    // Rows are the outer dimension: width 3 and height 2 give a [2, 3] array, in which element [y,
    // x] lies at flat position y * 3 + x.
    ScriptingArrayPtr heights = NewScriptingArray2D(SingleClass(), sizeof(float), uint32_t(height), uint32_t(width));
    // An empty rectangle has no first element to point at, so the copy is skipped and the script
    // gets an empty array.
    if (width != 0 && height != 0)
        heightmap.GetHeights(xBase, yBase, width, height, static_cast<float*>(GetScriptingArrayElementPtr(heights, 0, sizeof(float))));
    return heights;
}

// The shared body of both height writes. The defer flag goes on to the heightmap and also decides
// whether the tree positions are recalculated here.
void SetHeightsChecked(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
    ScriptingArrayPtr heights, bool defer)
{
    // A short array would be over-read, a rectangle past the grid would write into the next row
    // and into the physics samples beyond the field: both are refused before anything changes.
    if (xBase < 0 || yBase < 0 || width < 0 || height < 0)
        RaiseArgumentException("%s", kHeightsOutOfBounds);
    // Resolved between the two checks: the sign test needs no receiver, while the size test needs
    // its heightmap.
    TerrainData& data = DataOrRaise(self);
    Heightmap& heightmap = data.GetHeightmap();
    // The array counts by total length, not by shape: a 4 by 3 rectangle needs at least 12
    // elements, and a longer array passes too. The product is made in 64 bits so that it cannot
    // overflow.
    if (int64_t(xBase) + width > heightmap.GetWidth() || int64_t(yBase) + height > heightmap.GetHeight() ||
        int64_t(GetScriptingArrayLength(heights)) < int64_t(width) * height)
        RaiseArgumentException("%s", kHeightsOutOfBounds);
    // Tested after the bounds, so an empty rectangle that starts outside the grid still raises.
    // One inside the grid writes nothing and leaves the trees alone.
    if (width == 0 || height == 0)
        return;
    heightmap.SetHeights(xBase, yBase, width, height, static_cast<const float*>(GetScriptingArrayElementPtr(heights, 0, sizeof(float))),
        defer);
    // Runs after the samples are stored, because the trees are placed against the new heights. A
    // deferred write skips this step, and scripts can run it themselves through
    // TerrainData_RecalculateTreePositions.
    if (!defer)
        data.GetTreeDatabase().RecalculateTreePositions();
}

// The immediate form: the tree positions are brought up to date before the call returns.
void TerrainData_Internal_SetHeights(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
    ScriptingArrayPtr heights)
{
    SetHeightsChecked(self, xBase, yBase, width, height, heights, false);
}
// The same checks and the same write with defer set, so this call does not recalculate the trees.
void TerrainData_Internal_SetHeightsDelayLOD(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t width,
    int32_t height, ScriptingArrayPtr heights)
{
    SetHeightsChecked(self, xBase, yBase, width, height, heights, true);
}

float TerrainData_GetSteepness(ScriptingObjectPtr self, float x, float y)
{
    return DataOrRaise(self).GetHeightmap().GetSteepness(x, y);
}
void TerrainData_INTERNAL_CALL_GetInterpolatedNormal(ScriptingObjectPtr self, float x, float y, Vector3f* value)
{
    *value = DataOrRaise(self).GetHeightmap().GetInterpolatedNormal(x, y);
}
int32_t TerrainData_GetAdjustedSize(ScriptingObjectPtr self, int32_t size)
{
    // The adjusted size does not depend on the asset; the receiver is resolved only so that a
    // missing one raises.
    DataOrRaise(self);
    return Heightmap::GetAdjustedSize(size);
}

// Waving grass and details.

float TerrainData_get_wavingGrassStrength(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetWavingGrassStrength();
}
void TerrainData_set_wavingGrassStrength(ScriptingObjectPtr self, float value)
{
    DataOrRaise(self).GetDetailDatabase().SetWavingGrassStrength(value);
}
float TerrainData_get_wavingGrassAmount(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetWavingGrassAmount();
}
void TerrainData_set_wavingGrassAmount(ScriptingObjectPtr self, float value)
{
    DataOrRaise(self).GetDetailDatabase().SetWavingGrassAmount(value);
}
float TerrainData_get_wavingGrassSpeed(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetWavingGrassSpeed();
}
void TerrainData_set_wavingGrassSpeed(ScriptingObjectPtr self, float value)
{
    DataOrRaise(self).GetDetailDatabase().SetWavingGrassSpeed(value);
}
void TerrainData_INTERNAL_get_wavingGrassTint(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = DataOrRaise(self).GetDetailDatabase().GetWavingGrassTint();
}
void TerrainData_INTERNAL_set_wavingGrassTint(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    DataOrRaise(self).GetDetailDatabase().SetWavingGrassTint(*value);
}
// The detail map is square, so width, height and resolution all read the same number from the
// database.
int32_t TerrainData_get_detailWidth(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetDetailResolution();
}
int32_t TerrainData_get_detailHeight(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetDetailResolution();
}
void TerrainData_Internal_SetDetailResolution(ScriptingObjectPtr self, int32_t patchCount, int32_t resolutionPerPatch)
{
    DataOrRaise(self).GetDetailDatabase().SetDetailResolution(patchCount, resolutionPerPatch);
}
int32_t TerrainData_get_detailResolution(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetDetailResolution();
}
int32_t TerrainData_get_detailResolutionPerPatch(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetDetailDatabase().GetPatchSamples();
}
void TerrainData_ResetDirtyDetails(ScriptingObjectPtr self)
{
    DataOrRaise(self).GetDetailDatabase().ResetDirtyDetails();
}
// Details and trees each hold their own prototype list, so one script call has to refresh both
// databases.
void TerrainData_RefreshPrototypes(ScriptingObjectPtr self)
{
    TerrainData& data = DataOrRaise(self);
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}

ScriptingArrayPtr TerrainData_get_detailPrototypes(ScriptingObjectPtr self)
{
    // A reference to the database's own list, not a copy. The managed array built from it is new,
    // so replacing one of its elements does not reach the asset until the script assigns the array
    // back.
    const dynamic_array<DetailPrototype>& prototypes = DataOrRaise(self).GetDetailDatabase().GetDetailPrototypes();
    ScriptingArrayPtr array = NewScriptingArray(GetTerrainScriptingClasses().detailPrototype, sizeof(ScriptingObjectPtr),
        uint32_t(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), DetailPrototypeToScript(prototypes[i]));
    return array;
}

void TerrainData_set_detailPrototypes(ScriptingObjectPtr self, ScriptingArrayPtr prototypes)
{
    // Null elements are refused before any conversion. The stored list is replaced only by the
    // last statement, so a raise on the way leaves the old prototypes in place.
    RaiseIfAnyElementNull(prototypes);
    TerrainData& data = DataOrRaise(self);
    const int32_t count = GetScriptingArrayLength(prototypes);
    dynamic_array<DetailPrototype> converted(kMemTempAlloc);
    // Every record gets its initial values here, because the converter fills an existing record
    // through a reference and does not return a new one.
    converted.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        DetailPrototypeFromScript(GetScriptingArrayElementObject(prototypes, i), converted[size_t(i)]);
    data.GetDetailDatabase().SetDetailPrototypes(converted.data(), converted.size());
}

ScriptingArrayPtr TerrainData_GetSupportedLayers(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t totalWidth,
    int32_t totalHeight)
{
    const DetailDatabase& details = DataOrRaise(self).GetDetailDatabase();
    dynamic_array<int32_t> layers(kMemTempAlloc);
    // The number of layers is known only once the database has looked through the rectangle, so
    // the indices are gathered in a temporary list and the managed array is made from that.
    details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, &layers);
    return NewScriptingArrayFrom(Int32Class(), layers.data(), int32_t(layers.size()));
}

ScriptingArrayPtr TerrainData_GetDetailLayer(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
    int32_t layer)
{
    // A negative size would ask for an array of billions of cells.
    if (width < 0 || height < 0)
        RaiseArgumentException("Invalid argument for GetDetailLayer");
    const DetailDatabase& details = DataOrRaise(self).GetDetailDatabase();
    // Rows are outermost, as in the height arrays: a rectangle 4 wide and 2 high gives an int [2,
    // 4] array.
    ScriptingArrayPtr array = NewScriptingArray2D(Int32Class(), sizeof(int32_t), uint32_t(height), uint32_t(width));
    // With a width or height of 0 there is no element to take the address of, and the empty array
    // is returned as it is.
    if (width != 0 && height != 0)
        details.GetLayer(xBase, yBase, width, height, layer, static_cast<int32_t*>(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t))));
    return array;
}

void TerrainData_Internal_SetDetailLayer(ScriptingObjectPtr self, int32_t xBase, int32_t yBase, int32_t totalWidth,
    int32_t totalHeight, int32_t detailIndex, ScriptingArrayPtr details)
{
    // The shape has to match exactly, since SetLayers gets a bare pointer and the rectangle's
    // size. For 4 wide and 2 high, int [2, 4] is accepted, while [4, 2] raises although it holds
    // as many cells.
    if (totalWidth < 0 || totalHeight < 0 || !HasDimensions(details, {totalHeight, totalWidth}))
        RaiseArgumentException("The detail layer array must be [%d, %d] for the rectangle", totalHeight, totalWidth);
    DetailDatabase& database = DataOrRaise(self).GetDetailDatabase();
    // Placed after the receiver is resolved, so an empty rectangle still raises for a missing
    // asset but otherwise changes nothing.
    if (totalWidth == 0 || totalHeight == 0)
        return;
    database.SetLayers(xBase, yBase, totalWidth, totalHeight, detailIndex,
        static_cast<const int32_t*>(GetScriptingArrayElementPtr(details, 0, sizeof(int32_t))));
}

// Trees.

static_assert(std::is_trivially_copyable_v<TreeInstance> && sizeof(TreeInstance) == 40,
    "a script's TreeInstance is the native record, byte for byte");

ScriptingArrayPtr TerrainData_get_treeInstances(ScriptingObjectPtr self)
{
    const dynamic_array<TreeInstance>& instances = DataOrRaise(self).GetTreeDatabase().GetInstances();
    // The records are handed over as a block with no conversion per element, which the size and
    // copy assertion above makes possible.
    return NewScriptingArrayFrom(GetTerrainScriptingClasses().treeInstance, instances.data(), int32_t(instances.size()));
}

void TerrainData_set_treeInstances(ScriptingObjectPtr self, ScriptingArrayPtr instances)
{
    // A null array raises before the receiver is looked at and before the stored list is resized,
    // so the existing trees are kept.
    RaiseNullReferenceIfNull(instances);
    TreeDatabase& trees = DataOrRaise(self).GetTreeDatabase();
    int32_t count = 0;
    // Yields the first element and sets count to the array's length; count sizes both the resize
    // and the copy below.
    const TreeInstance* elements = ScriptingArrayElements<TreeInstance>(instances, count);
    dynamic_array<TreeInstance>& stored = trees.GetInstances();
    // This is the database's own list, resized in place. The records may stay uninitialised for a
    // moment because the copy below overwrites every one of them, and an empty array simply clears
    // the list.
    stored.resize_uninitialized(size_t(count));
    // memcpy must not be given a null pointer even for zero bytes, so the copy is left out when
    // there are no trees.
    if (count != 0)
        std::memcpy(stored.data(), elements, size_t(count) * sizeof(TreeInstance));
    // Takes no argument because it works on the list just overwritten, so it has to follow the
    // copy. It also runs for an empty array, which lets the database take note that the trees are
    // gone.
    trees.SetTreeInstances();
}

// The returned reference points into the database's list, so it must not be kept across anything
// that resizes that list.
const TreeInstance& StoredTreeOrRaise(TerrainData& data, int32_t index)
{
    const dynamic_array<TreeInstance>& instances = data.GetTreeDatabase().GetInstances();
    // With 5 stored trees the indices 0 to 4 are accepted, while -1 and 5 raise; an empty list
    // accepts none.
    if (index < 0 || size_t(index) >= instances.size())
        RaiseIndexOutOfRangeException("index");
    return instances[size_t(index)];
}

void TerrainData_INTERNAL_CALL_GetTreeInstance(ScriptingObjectPtr self, int32_t index, TreeInstance* value)
{
    *value = StoredTreeOrRaise(DataOrRaise(self), index);
}

// Replaces one stored tree but lets the script change neither its prototype nor its position. Both
// are compared with the stored record first, so a refused call leaves the tree as it was.
void TerrainData_INTERNAL_CALL_SetTreeInstance(ScriptingObjectPtr self, int32_t index, const TreeInstance* instance)
{
    TerrainData& data = DataOrRaise(self);
    const TreeInstance& stored = StoredTreeOrRaise(data, index);
    // The record's index field is its prototype, whereas the index parameter is the tree's place
    // in the list.
    if (instance->index != stored.index)
        RaiseArgumentException("Cannot change the tree prototype.");
    // Compared as floats: a NaN differs from everything, itself included.
    if (!(instance->position.x == stored.position.x && instance->position.y == stored.position.y &&
            instance->position.z == stored.position.z))
        RaiseArgumentException("Cannot change the tree position.");
    data.GetTreeDatabase().SetTreeInstance(index, *instance);
}

int32_t TerrainData_get_treeInstanceCount(ScriptingObjectPtr self)
{
    return int32_t(DataOrRaise(self).GetTreeDatabase().GetInstances().size());
}

ScriptingArrayPtr TerrainData_get_treePrototypes(ScriptingObjectPtr self)
{
    // Read from the live list and converted element by element into a new array, in the same order
    // as the stored prototypes.
    const dynamic_array<TreePrototype>& prototypes = DataOrRaise(self).GetTreeDatabase().GetTreePrototypes();
    ScriptingArrayPtr array =
        NewScriptingArray(GetTerrainScriptingClasses().treePrototype, sizeof(ScriptingObjectPtr), uint32_t(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), TreePrototypeToScript(prototypes[i]));
    return array;
}

void TerrainData_set_treePrototypes(ScriptingObjectPtr self, ScriptingArrayPtr prototypes)
{
    // Follows the same pattern as the detail prototypes: refuse nulls, convert into a temporary
    // list, then replace the stored list in one call, so a raise on the way changes nothing.
    RaiseIfAnyElementNull(prototypes);
    TreeDatabase& trees = DataOrRaise(self).GetTreeDatabase();
    const int32_t count = GetScriptingArrayLength(prototypes);
    dynamic_array<TreePrototype> converted(kMemTempAlloc);
    converted.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        converted[size_t(i)] = TreePrototypeFromScript(GetScriptingArrayElementObject(prototypes, i));
    trees.SetTreePrototypes(converted.data(), converted.size());
}

void TerrainData_RemoveTreePrototype(ScriptingObjectPtr self, int32_t)
{
    DataOrRaise(self).GetTreeDatabase().RemoveTreePrototype();
}
void TerrainData_RecalculateTreePositions(ScriptingObjectPtr self)
{
    DataOrRaise(self).GetTreeDatabase().RecalculateTreePositions();
}
void TerrainData_RemoveDetailPrototype(ScriptingObjectPtr self, int32_t index)
{
    DataOrRaise(self).GetDetailDatabase().RemoveDetailPrototype(index);
}
bool TerrainData_NeedUpgradeScaledTreePrototypes(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetTreeDatabase().NeedUpgradeScaledTreePrototypes();
}
// The upgrade consists of turning off the ignore-scale setting; no tree instance is rewritten by
// this method itself.
void TerrainData_UpgradeScaledTreePrototype(ScriptingObjectPtr self)
{
    DataOrRaise(self).GetTreeDatabase().SetPrototypesIgnoreScale(false);
}

// Alphamaps and splat prototypes.

int32_t TerrainData_get_alphamapLayers(ScriptingObjectPtr self)
{
    // One layer for each splat prototype. The same number is the last dimension of the arrays that
    // GetAlphamaps returns and Internal_SetAlphamaps expects.
    return int32_t(DataOrRaise(self).GetSplatDatabase().GetSplatPrototypes().size());
}

ScriptingArrayPtr TerrainData_GetAlphamaps(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Negative sizes must be refused before the unsigned casts below, where -1 would turn into
    // 4294967295.
    if (x < 0 || y < 0 || width < 0 || height < 0)
        RaiseArgumentException("Invalid argument for GetAlphaMaps");
    SplatDatabase& splats = DataOrRaise(self).GetSplatDatabase();
    const size_t layers = splats.GetSplatPrototypes().size();
    // Width 4, height 2 and 3 layers give a float [2, 4, 3] array. The layer is innermost, so the
    // weights of one cell lie next to each other, starting at flat position (y * 4 + x) * 3.
    ScriptingArrayPtr array =
        NewScriptingArray3D(SingleClass(), sizeof(float), uint32_t(height), uint32_t(width), uint32_t(layers));
    // The factors are widened before they are multiplied. The count is 24 for the example above,
    // and it is 0 when there are no splat prototypes, so that case skips the copy too. It also
    // tells the database how many floats the buffer holds.
    const size_t count = size_t(width) * size_t(height) * layers;
    if (count != 0)
        splats.GetAlphamaps(x, y, width, height, static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float))), count);
    return array;
}

float TerrainData_GetAlphamapResolutionInternal(ScriptingObjectPtr self)
{
    // The same number as Internal_alphamapResolution, converted to the float that this script call
    // returns.
    return float(DataOrRaise(self).GetSplatDatabase().GetAlphamapResolution());
}
int32_t TerrainData_get_Internal_alphamapResolution(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetSplatDatabase().GetAlphamapResolution();
}
void TerrainData_set_Internal_alphamapResolution(ScriptingObjectPtr self, int32_t resolution)
{
    DataOrRaise(self).GetSplatDatabase().SetAlphamapResolution(resolution);
}
int32_t TerrainData_get_Internal_baseMapResolution(ScriptingObjectPtr self)
{
    return DataOrRaise(self).GetSplatDatabase().GetBaseMapResolution();
}
void TerrainData_set_Internal_baseMapResolution(ScriptingObjectPtr self, int32_t resolution)
{
    DataOrRaise(self).GetSplatDatabase().SetBaseMapResolution(resolution);
}

void TerrainData_Internal_SetAlphamaps(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
    ScriptingArrayPtr map)
{
    // The weights are read as [height, width, layers]: an array of another shape would be read
    // past its end or in the wrong order.
    SplatDatabase& splats = DataOrRaise(self).GetSplatDatabase();
    // The layer count comes from the asset, so the receiver has to be resolved before the shape of
    // the array can be checked.
    const int64_t layers = int64_t(splats.GetSplatPrototypes().size());
    // A 2 by 2 rectangle on an asset with 3 layers needs a [2, 2, 3] array. An array made before a
    // fourth prototype was added no longer matches and raises.
    if (width < 0 || height < 0 || !HasDimensions(map, {height, width, layers}))
        RaiseArgumentException("The alphamap array must be [%d, %d, %d] for the rectangle and the layers", height, width,
            int32_t(layers));
    const size_t count = size_t(width) * size_t(height) * size_t(layers);
    // An empty rectangle, or an asset without layers, leaves nothing to write and no first element
    // to point at.
    if (count == 0)
        return;
    splats.SetAlphamaps(x, y, width, height, static_cast<const float*>(GetScriptingArrayElementPtr(map, 0, sizeof(float))), count);
}

void TerrainData_RecalculateBasemapIfDirty(ScriptingObjectPtr self)
{
    DataOrRaise(self).GetSplatDatabase().RecalculateBasemapIfDirty();
}
void TerrainData_SetBasemapDirty(ScriptingObjectPtr self, uint8_t dirty)
{
    DataOrRaise(self).GetSplatDatabase().SetBasemapDirty(dirty != 0);
}
ScriptingObjectPtr TerrainData_GetAlphamapTexture(ScriptingObjectPtr self, int32_t index)
{
    // The database answers null for an index outside its list.
    return GetOrCreateManagedWrapper(DataOrRaise(self).GetSplatDatabase().GetAlphaTexture(index));
}
int32_t TerrainData_get_alphamapTextureCount(ScriptingObjectPtr self)
{
    // Counts textures, not layers; the number of layers is the number of splat prototypes reported
    // by alphamapLayers.
    return int32_t(DataOrRaise(self).GetSplatDatabase().GetAlphaTextures().size());
}

ScriptingArrayPtr TerrainData_get_splatPrototypes(ScriptingObjectPtr self)
{
    // As with the other prototype lists, the script gets a new array, and replacing its elements
    // has no effect on the asset until the array is assigned.
    const dynamic_array<SplatPrototype>& prototypes = DataOrRaise(self).GetSplatDatabase().GetSplatPrototypes();
    ScriptingArrayPtr array =
        NewScriptingArray(GetTerrainScriptingClasses().splatPrototype, sizeof(ScriptingObjectPtr), uint32_t(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), SplatPrototypeToScript(prototypes[i]));
    return array;
}

void TerrainData_set_splatPrototypes(ScriptingObjectPtr self, ScriptingArrayPtr prototypes)
{
    // Nulls are refused up front, so the conversion loop can take each element as present.
    RaiseIfAnyElementNull(prototypes);
    SplatDatabase& splats = DataOrRaise(self).GetSplatDatabase();
    const int32_t count = GetScriptingArrayLength(prototypes);
    dynamic_array<SplatPrototype> converted(kMemTempAlloc);
    converted.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        converted[size_t(i)] = SplatPrototypeFromScript(GetScriptingArrayElementObject(prototypes, i));
    // The new list also sets the layer count, so alphamap arrays a script made earlier may no
    // longer have the shape Internal_SetAlphamaps accepts.
    splats.SetSplatPrototypes(converted.data(), converted.size());
}

bool TerrainData_AddTree(ScriptingObjectPtr self, const TreeInstance* tree)
{
    return DataOrRaise(self).GetTreeDatabase().AddTree(*tree);
}

int32_t TerrainData_INTERNAL_CALL_RemoveTrees(ScriptingObjectPtr self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    // As in the Terrain call of the same name, the database takes the prototype index before the
    // radius, the reverse of the script order.
    return DataOrRaise(self).GetTreeDatabase().RemoveTrees(*position, prototypeIndex, radius);
}
} // namespace

#include "TerrainDataBindings.gen.h"
