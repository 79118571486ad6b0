// The internal calls of CanvasGroup, CanvasRenderer, Canvas, UISystemProfilerApi and
// RectTransformUtility. An instance call on a missing or destroyed object raises
// NullReferenceException before anything else; object arguments arrive as their native objects
// (null for a null wrapper). Negative material counts are taken as 0, since a count read as
// unsigned would resize to billions of slots.
#include <algorithm>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Components/CanvasRenderer.h"
#include "Runtime/UI/Manager/UIManager.h"
#include "Runtime/UI/Module/UIModule.h"
#include "Runtime/UI/Scripting/UIScriptingClasses.h"
#include "Runtime/UI/Scripting/UIVertexStreams.h"
#include "Runtime/UI/Utility/RectTransformUtility.h"

namespace
{
// CanvasGroup ------------------------------------------------------------------------------------

float CanvasGroup_get_alpha(ScriptingObjectPtr self)
{
    // NativeOrRaise yields a reference, so this binding and its neighbours use the group directly
    // with no null test of their own.
    return NativeOrRaise<CanvasGroup>(self).GetAlpha();
}
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value)
{
    // The number is handed on exactly as the script gave it; this layer neither clamps nor rejects
    // it.
    NativeOrRaise<CanvasGroup>(self).SetAlpha(value);
}
bool CanvasGroup_get_interactable(ScriptingObjectPtr self)
{
    return NativeOrRaise<CanvasGroup>(self).GetInteractable();
}
void CanvasGroup_set_interactable(ScriptingObjectPtr self, uint8_t value)
{
    // Booleans from scripts arrive as a byte, and any nonzero byte counts as true: 1 and 2 both
    // give true, 0 gives false. The other boolean setters below convert in the same way.
    NativeOrRaise<CanvasGroup>(self).SetInteractable(value != 0);
}
bool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self)
{
    return NativeOrRaise<CanvasGroup>(self).GetBlocksRaycasts();
}
void CanvasGroup_set_blocksRaycasts(ScriptingObjectPtr self, uint8_t value)
{
    NativeOrRaise<CanvasGroup>(self).SetBlocksRaycasts(value != 0);
}
bool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self)
{
    return NativeOrRaise<CanvasGroup>(self).GetIgnoreParentGroups();
}
void CanvasGroup_set_ignoreParentGroups(ScriptingObjectPtr self, uint8_t value)
{
    NativeOrRaise<CanvasGroup>(self).SetIgnoreParentGroups(value != 0);
}

// CanvasRenderer ---------------------------------------------------------------------------------

CanvasRenderer& RendererOrRaise(ScriptingObjectPtr self)
{
    // Each CanvasRenderer binding that takes a self goes through here, so the missing or destroyed
    // case is handled in one place. A new instance binding should start the same way, even when it
    // has nothing to ask of the renderer.
    return NativeOrRaise<CanvasRenderer>(self);
}

// Structures cross the boundary by pointer: the color is read through one here, and results are
// written through one in the getter below. Neither pointer is tested for null.
void CanvasRenderer_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    RendererOrRaise(self).SetColor(*color);
}
// The result goes out through value instead of the return. When the look-up raises, nothing has
// been written to it.
void CanvasRenderer_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = RendererOrRaise(self).GetColor();
}
float CanvasRenderer_GetAlpha(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetAlpha();
}
void CanvasRenderer_SetAlpha(ScriptingObjectPtr self, float alpha)
{
    RendererOrRaise(self).SetAlpha(alpha);
}
// Masking is not part of this renderer: scripts always read false and their writes are dropped.
bool CanvasRenderer_get_isMask(ScriptingObjectPtr self)
{
    // The returned reference is dropped on purpose. The call stays for its check: without it, a
    // destroyed renderer would quietly answer false where the other getters raise.
    RendererOrRaise(self);
    return false;
}
void CanvasRenderer_set_isMask(ScriptingObjectPtr self, uint8_t value)
{
    (void)value;
    // As in the getter, only the check has an effect here, so writing to a destroyed renderer
    // still raises although the value goes nowhere.
    RendererOrRaise(self);
}
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(ScriptingObjectPtr self, const Rectf* rect)
{
    // The vector carries position and size, not two corners: a rect at (10, 20) that is 100 wide
    // and 50 high is passed as (10, 20, 100, 50).
    RendererOrRaise(self).EnableRectClipping(Vector4f(rect->x, rect->y, rect->width, rect->height));
}
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self)
{
    RendererOrRaise(self).DisableRectClipping();
}
bool CanvasRenderer_get_hasRectClipping(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).HasRectClipping();
}
bool CanvasRenderer_get_hasPopInstruction(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetHasPopInstruction();
}
void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, uint8_t value)
{
    RendererOrRaise(self).SetHasPopInstruction(value != 0);
}
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetMaterialCount();
}
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count)
{
    // The clamp works on the signed value, before any conversion: -3 becomes 0, while 0 and 2 pass
    // unchanged.
    RendererOrRaise(self).SetMaterialCount(std::max(count, 0));
}
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    // A null material is a valid argument and reaches the renderer as null; only a bad self raises
    // here. The index is passed on as given, without the clamp that the counts get.
    RendererOrRaise(self).SetMaterial(NativeOrNull<Material>(material), index);
}
ScriptingObjectPtr CanvasRenderer_GetMaterial(ScriptingObjectPtr self, int32_t index)
{
    // The renderer deals in native materials, so the result is turned into its managed wrapper on
    // the way out, the reverse of the conversion in the setter.
    return GetOrCreateManagedWrapper(RendererOrRaise(self).GetMaterial(index));
}
int32_t CanvasRenderer_get_popMaterialCount(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetPopMaterialCount();
}
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count)
{
    // The pop materials have their own count and slots, separate calls from the ordinary ones, but
    // the same rule for negatives: -1 is taken as 0.
    RendererOrRaise(self).SetPopMaterialCount(std::max(count, 0));
}
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    RendererOrRaise(self).SetPopMaterial(NativeOrNull<Material>(material), index);
}
ScriptingObjectPtr CanvasRenderer_GetPopMaterial(ScriptingObjectPtr self, int32_t index)
{
    return GetOrCreateManagedWrapper(RendererOrRaise(self).GetPopMaterial(index));
}
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Null is passed through here too, as it is for the alpha texture and the mesh below, so a
    // script can hand over null without an exception from this layer.
    RendererOrRaise(self).SetTexture(NativeOrNull<Texture>(texture));
}
void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    RendererOrRaise(self).SetAlphaTexture(NativeOrNull<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    RendererOrRaise(self).SetMesh(NativeOrNull<Mesh>(mesh));
}
void CanvasRenderer_Clear(ScriptingObjectPtr self)
{
    RendererOrRaise(self).Clear();
}
// This call and the two after it are static: there is no self and so no renderer check. Their
// arguments are managed lists, not engine objects, and they are passed on unconverted; the stream
// functions do the null and element type checks.
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
    ScriptingObjectPtr colors, ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr uv2s,
    ScriptingObjectPtr uv3s, ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
{
    SplitUIVertexStreams(verts, positions, colors, uv0s, uv1s, uv2s, uv3s, normals, tangents);
}
// The vertices only supply a count here. The indices list is the output and receives 0, 1, 2 and
// so on, one entry per vertex.
void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
{
    SplitUIIndicesStreams(verts, indices);
}
// The opposite direction to the split: verts is the output although it comes first, and the other
// nine lists are inputs. The order of the arguments must stay in step with CreateUIVertexStream,
// since all of them have the same type and a swap would still compile.
void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
    ScriptingObjectPtr colors, ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr uv2s,
    ScriptingObjectPtr uv3s, ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    CreateUIVertexStream(verts, positions, colors, uv0s, uv1s, uv2s, uv3s, normals, tangents, indices);
}
int32_t CanvasRenderer_get_relativeDepth(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetRelativeDepth();
}
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetAbsoluteDepth();
}
bool CanvasRenderer_get_cull(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetCull();
}
void CanvasRenderer_set_cull(ScriptingObjectPtr self, uint8_t value)
{
    RendererOrRaise(self).SetCull(value != 0);
}
bool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetHasMoved();
}

// Canvas -----------------------------------------------------------------------------------------

Canvas& CanvasOrRaise(ScriptingObjectPtr self)
{
    // The Canvas counterpart of RendererOrRaise. The two material getters further down are the
    // Canvas calls that do without it, because they have no self.
    return NativeOrRaise<Canvas>(self);
}

int32_t Canvas_get_renderMode(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetRenderMode();
}
void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode)
{
    // The mode travels as a plain integer in both directions, with no range check at this level.
    CanvasOrRaise(self).SetRenderMode(mode);
}
bool Canvas_get_isRootCanvas(ScriptingObjectPtr self)
{
    // Being a root is not read from a flag: it is derived from the absence of a parent canvas at
    // the time of the call.
    return CanvasOrRaise(self).GetParentCanvas() == nullptr;
}
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self)
{
    const Canvas& canvas = CanvasOrRaise(self);
    // A nested canvas reports the root's camera, asked for through its parent; only a canvas
    // without a parent reports its own. The setter below calls the canvas it is given, so on a
    // nested canvas the two do not address the same value.
    const int32_t id = canvas.GetParentCanvas() != nullptr ? canvas.GetParentCanvas()->GetRootCameraID() : canvas.GetCameraID();
    // An ID of 0 means that no camera is assigned, so the script gets null without a reference
    // look-up.
    if (id == 0)
        return nullptr;
    // The ID is resolved together with Camera's type record, because the number alone does not say
    // what kind of object it refers to.
    return GetOrCreateManagedWrapper(ResolveReferenceOfClass(id, Camera::GetClassTypeRecord()));
}
void Canvas_set_worldCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    // The canvas is given the camera's instance ID, not a pointer to the camera. That is why the
    // getter has to resolve the ID again on each read.
    CanvasOrRaise(self).SetCamera(GetInstanceIDOfWrapper(camera));
}
void Canvas_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value)
{
    *value = CanvasOrRaise(self).GetPixelRect();
}
float Canvas_get_scaleFactor(ScriptingObjectPtr self)
{
    // Read from the root canvas, while the setter calls the canvas itself. A script that sets the
    // factor on a nested canvas should therefore expect the root's factor when it reads the
    // property.
    return CanvasOrRaise(self).GetRootCanvas().GetScaleFactor();
}
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value)
{
    CanvasOrRaise(self).SetScaleFactor(value);
}
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self)
{
    // Follows the same rule as the scale factor: the root answers the read, and the write goes to
    // the canvas given.
    return CanvasOrRaise(self).GetRootCanvas().GetReferencePixelsPerUnit();
}
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value)
{
    CanvasOrRaise(self).SetReferencePixelsPerUnit(value);
}
bool Canvas_get_overridePixelPerfect(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetOverridePixelPerfect();
}
void Canvas_set_overridePixelPerfect(ScriptingObjectPtr self, uint8_t value)
{
    CanvasOrRaise(self).SetOverridePixelPerfect(value != 0);
}
bool Canvas_get_pixelPerfect(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetPixelPerfect();
}
void Canvas_set_pixelPerfect(ScriptingObjectPtr self, uint8_t value)
{
    CanvasOrRaise(self).SetPixelPerfect(value != 0);
}
float Canvas_get_planeDistance(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetPlaneDistance();
}
void Canvas_set_planeDistance(ScriptingObjectPtr self, float value)
{
    CanvasOrRaise(self).SetPlaneDistance(value);
}
int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
{
    // The canvas is resolved before the manager is looked at, so a destroyed canvas raises even
    // when there is no manager.
    const Canvas& canvas = CanvasOrRaise(self);
    const UIManager* manager = GetUIManager();
    // Without a UI manager there is no order to ask for, and the answer is 0. A script can't tell
    // this from a real order of 0.
    return manager != nullptr ? manager->GetCanvasRenderOrder(canvas) : 0;
}
bool Canvas_get_overrideSorting(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetOverrideSorting();
}
void Canvas_set_overrideSorting(ScriptingObjectPtr self, uint8_t value)
{
    CanvasOrRaise(self).SetOverrideSorting(value != 0);
}
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self)
{
    // The getter returns the effective order and the setter sets the canvas's own, so the number
    // read need not be the one last written.
    return CanvasOrRaise(self).GetEffectiveSortingOrder();
}
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t value)
{
    CanvasOrRaise(self).SetSortingOrder(value);
}
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetTargetDisplay();
}
void Canvas_set_targetDisplay(ScriptingObjectPtr self, int32_t value)
{
    CanvasOrRaise(self).SetTargetDisplay(value);
}
// The integer form of the grid size truncates: 0.75 reads as 0, as scripts of the integer
// property have always seen it.
int32_t Canvas_get_sortingGridNormalizedSize(ScriptingObjectPtr self)
{
    // The cast drops the fraction toward zero, without rounding: 2.9 reads as 2.
    return int32_t(CanvasOrRaise(self).GetSortingBucketNormalizedSize());
}
void Canvas_set_sortingGridNormalizedSize(ScriptingObjectPtr self, int32_t value)
{
    // Both properties work on the same float. Writing back what the integer getter returned
    // therefore loses the fraction: 0.75 is read as 0 and then stored as 0.0.
    CanvasOrRaise(self).SetSortingBucketNormalizedSize(float(value));
}
float Canvas_get_normalizedSortingGridSize(ScriptingObjectPtr self)
{
    // The float form returns the stored size unchanged, so 0.75 reads as 0.75 here.
    return CanvasOrRaise(self).GetSortingBucketNormalizedSize();
}
void Canvas_set_normalizedSortingGridSize(ScriptingObjectPtr self, float value)
{
    CanvasOrRaise(self).SetSortingBucketNormalizedSize(value);
}
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetSortingLayerID();
}
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t value)
{
    CanvasOrRaise(self).SetSortingLayerID(value);
}
int32_t Canvas_get_cachedSortingLayerValue(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetCachedSortingLayerValue();
}
int32_t Canvas_get_additionalShaderChannels(ScriptingObjectPtr self)
{
    return CanvasOrRaise(self).GetAdditionalShaderChannels();
}
void Canvas_set_additionalShaderChannels(ScriptingObjectPtr self, int32_t value)
{
    CanvasOrRaise(self).SetAdditionalShaderChannels(value);
}
ScriptingStringPtr Canvas_get_sortingLayerName(ScriptingObjectPtr self)
{
    return EngineStringToScriptingString(CanvasOrRaise(self).GetSortingLayerName());
}
void Canvas_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // Resolved in a statement of its own so that the check surely comes before the string
    // conversion. Within a single call expression that order would depend on the language version.
    Canvas& canvas = CanvasOrRaise(self);
    canvas.SetSortingLayerName(ScriptingStringToUTF8(value));
}
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self)
{
    // GetRootCanvas returns a reference, so the address taken here is that of an existing canvas
    // and the wrapper call needs no null case.
    return GetOrCreateManagedWrapper(&CanvasOrRaise(self).GetRootCanvas());
}
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial()
{
    return GetOrCreateManagedWrapper(GetDefaultUIMaterial());
}
ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial()
{
    return GetOrCreateManagedWrapper(GetETC1SupportedUIMaterial());
}

// The profiler markers of the interface system record nothing in this player.
void UISystemProfilerApi_BeginSample(int32_t type)
{
    (void)type;
}
// Begin and end are equally empty, so an unbalanced pair in a script has no effect.
void UISystemProfilerApi_EndSample(int32_t type)
{
    (void)type;
}
// Neither argument is looked at, so a null name or object is accepted without an exception.
void UISystemProfilerApi_AddMarker(ScriptingStringPtr name, ScriptingObjectPtr object)
{
    (void)name;
    (void)object;
}

// RectTransformUtility ---------------------------------------------------------------------------

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f* point,
    ScriptingObjectPtr camera)
{
    // These utility calls are static and use NativeOrNull throughout: a null rect, camera or
    // canvas does not raise here but reaches the utility as null. The point is passed by pointer
    // and read without a test.
    return RectTransformUtility::RectangleContainsScreenPoint(*point, NativeOrNull<RectTransform>(rect), NativeOrNull<Camera>(camera));
}
// The element is taken as a Transform, whereas the rectangle calls around this one ask for a
// RectTransform.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr element,
    ScriptingObjectPtr canvas, Vector2f* value)
{
    *value = RectTransformUtility::PixelAdjustPoint(*point, NativeOrNull<Transform>(element), NativeOrNull<Canvas>(canvas));
}
void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, Rectf* value)
{
    *value = RectTransformUtility::PixelAdjustRect(NativeOrNull<RectTransform>(rect), NativeOrNull<Canvas>(canvas));
}

// The UI manager's hook before batching: the scripts' "willRenderCanvases" (an exception is
// logged and the frame goes on).
void SendWillRenderCanvases()
{
    // Passing null selects the logging behaviour: with nowhere to store an exception, the call
    // leaves the method's logging switched on.
    InvokeSendWillRenderCanvases(nullptr);
}
} // namespace

#include "UIBindings.gen.h"

// Connects the module to scripting: first the manager's hook, then the binding tables. The hook
// may be installed before a managed runtime is bound, since InvokeSendWillRenderCanvases returns
// at once until then.
void RegisterUIScriptBindings()
{
    SetCanvasWillRenderFunction(&SendWillRenderCanvases);
    RegisterCanvasGroupBindings();
    RegisterCanvasRendererBindings();
    RegisterCanvasBindings();
    RegisterRectTransformUtilityBindings();
}
