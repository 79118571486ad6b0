#pragma once
// The sprite mask's bindings (the module family registered from the sprite mask's slot) the
// graphics binding fuzz target calls, on a real mask of a GameObject and a real sprite over a
// 32 x 32 texture. Receivers are null, a wrapper whose mask is gone, or the live mask; sprites
// travel as null, gone or live wrappers; orders, layer IDs and cutoffs are fuzzed. Beyond the
// target's promise, after every call:
// - a call on a null or gone receiver raised and left the mask as it was;
// - the mask's cutoff is inside [0, 1], and its back end never sorts in front of its front end;
// - the bounds the getter writes are the mask's own, and nothing at all without a live receiver.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMask.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace SpriteMaskFuzz
{
struct Objects
{
    SpriteMask* mask = nullptr;
    Sprite* sprite = nullptr;
    Texture2D* texture = nullptr;
};

inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

/// What a call may change on the mask, to see that a raising call changed none of it.
struct MaskState
{
    int32_t sprite;
    float cutoff;
    bool customRange;
    int16_t layers[2];
    int16_t orders[2];

    static MaskState Of(const SpriteMask& mask)
    {
        return {mask.GetSpriteInstanceID(), mask.GetAlphaCutoff(), mask.IsCustomRangeActive(),
            {mask.GetRangeSortingLayer(SpriteMask::kBackEnd), mask.GetRangeSortingLayer(SpriteMask::kFrontEnd)},
            {mask.GetRangeSortingOrder(SpriteMask::kBackEnd), mask.GetRangeSortingOrder(SpriteMask::kFrontEnd)}};
    }
    bool operator==(const MaskState& other) const
    {
        // The cutoff by its bits: a raising call must not touch it at all.
        return sprite == other.sprite && std::memcmp(&cutoff, &other.cutoff, sizeof(cutoff)) == 0 &&
            customRange == other.customRange && layers[0] == other.layers[0] && layers[1] == other.layers[1] &&
            orders[0] == other.orders[0] && orders[1] == other.orders[1];
    }
};

template<class Function>
Function* As(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// An order near the 16-bit edges half the time, any 32-bit value otherwise.
inline int32_t Order(GraphicsFuzzInput& in)
{
    static constexpr int32_t kEdges[] = {0, 1, -1, 32767, -32768, 32768, 65536, 70000, 40000, -40000};
    return in.Bool() ? kEdges[in.reader.Below(sizeof(kEdges) / sizeof(kEdges[0]))] : in.Int();
}

/// The default layer's unique ID (0) half the time, so that the setters get past the check.
inline int32_t LayerID(GraphicsFuzzInput& in)
{
    return in.Bool() ? 0 : in.Int();
}

/// Runs `call` with a fuzzed receiver and checks what every mask call promises.
template<class Call>
void OnMask(GraphicsFuzzInput& in, Call&& call)
{
    SpriteMask& mask = *Get().mask;
    ScriptingObjectPtr self = in.Receiver(in.runtime.EngineClass("SpriteMask"), &mask);
    const MaskState before = MaskState::Of(mask);
    const auto raised = CatchManaged([&] { call(self); });
    const bool live = self != nullptr && GetWrapperNativePointer(self) == &mask;
    QUELT_FUZZ_CHECK(live != raised.has_value(), "a mask call raised on the live mask or not on a dead one");
    QUELT_FUZZ_CHECK(live || MaskState::Of(mask) == before, "a mask call on a dead receiver changed the mask");
    QUELT_FUZZ_CHECK(mask.GetAlphaCutoff() >= 0.0f && mask.GetAlphaCutoff() <= 1.0f, "a cutoff outside [0, 1]");
    const int16_t backLayer = mask.GetRangeSortingLayer(SpriteMask::kBackEnd);
    const int16_t frontLayer = mask.GetRangeSortingLayer(SpriteMask::kFrontEnd);
    QUELT_FUZZ_CHECK(backLayer < frontLayer ||
            (backLayer == frontLayer &&
                mask.GetRangeSortingOrder(SpriteMask::kBackEnd) <= mask.GetRangeSortingOrder(SpriteMask::kFrontEnd)),
        "the back end sorts in front of the front end");
    if (raised)
        throw *raised;
}

template<class Value, class Setter>
void SetterCall(const void* function, GraphicsFuzzInput& in, Setter value)
{
    const Value argument = value(in);
    OnMask(in, [&](ScriptingObjectPtr self) { As<void(ScriptingObjectPtr, Value)>(function)(self, argument); });
}

template<class Value>
void GetterCall(const void* function, GraphicsFuzzInput& in)
{
    OnMask(in, [&](ScriptingObjectPtr self) { (void)As<Value(ScriptingObjectPtr)>(function)(self); });
}
} // namespace SpriteMaskFuzz

/// Appends this family's calls.
inline void AddSpriteMaskFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = SpriteMaskFuzz;
    using Object = ScriptingObjectPtr;
    calls.push_back({"QueltEngine.SpriteMask::get_sprite", &F::GetterCall<Object>});
    calls.push_back({"QueltEngine.SpriteMask::set_sprite", [](const void* function, GraphicsFuzzInput& in) {
        F::SetterCall<Object>(function, in, [](GraphicsFuzzInput& input) {
            return input.Receiver(input.runtime.EngineClass("Sprite"), F::Get().sprite);
        });
    }});
    calls.push_back({"QueltEngine.SpriteMask::get_alphaCutoff", &F::GetterCall<float>});
    calls.push_back({"QueltEngine.SpriteMask::set_alphaCutoff", [](const void* function, GraphicsFuzzInput& in) {
        F::SetterCall<float>(function, in, [](GraphicsFuzzInput& input) { return input.Float(); });
    }});
    calls.push_back({"QueltEngine.SpriteMask::get_isCustomRangeActive", &F::GetterCall<bool>});
    calls.push_back({"QueltEngine.SpriteMask::set_isCustomRangeActive", [](const void* function, GraphicsFuzzInput& in) {
        F::SetterCall<bool>(function, in, [](GraphicsFuzzInput& input) { return input.Bool(); });
    }});
    for (const char* name : {"QueltEngine.SpriteMask::get_frontSortingLayerID", "QueltEngine.SpriteMask::get_backSortingLayerID",
             "QueltEngine.SpriteMask::get_frontSortingOrder", "QueltEngine.SpriteMask::get_backSortingOrder"})
        calls.push_back({name, &F::GetterCall<int32_t>});
    for (const char* name : {"QueltEngine.SpriteMask::set_frontSortingLayerID", "QueltEngine.SpriteMask::set_backSortingLayerID"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) { F::SetterCall<int32_t>(function, in, &F::LayerID); }});
    for (const char* name : {"QueltEngine.SpriteMask::set_frontSortingOrder", "QueltEngine.SpriteMask::set_backSortingOrder"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) { F::SetterCall<int32_t>(function, in, &F::Order); }});
    calls.push_back({"QueltEngine.SpriteMask::INTERNAL_CALL_GetSpriteBounds", [](const void* function, GraphicsFuzzInput& in) {
        AABB bounds;
        in.reader.Fill(&bounds, sizeof(bounds));
        const AABB original = bounds;
        bool live = false;
        F::OnMask(in, [&](ScriptingObjectPtr self) {
            live = self != nullptr && GetWrapperNativePointer(self) == F::Get().mask;
            F::As<void(ScriptingObjectPtr, AABB*)>(function)(self, &bounds);
        });
        const AABB expected = live ? F::Get().mask->GetBounds() : original;
        QUELT_FUZZ_CHECK(std::memcmp(&bounds, &expected, sizeof(bounds)) == 0, "the bounds written are not the mask's own");
    }});
}

/// Makes the live mask and sprite; once, before the first input.
inline void PrepareSpriteMaskFuzzObjects(FakeScriptingRuntime&)
{
    SpriteMaskFuzz::Objects& objects = SpriteMaskFuzz::Get();
    GameObject& gameObject = CreateGameObject("Fuzz Sprite Mask", {"Transform", "SpriteMask"});
    objects.mask = static_cast<SpriteMask*>(FindComponentOfType(gameObject, *SpriteMask::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(objects.mask != nullptr, "the fuzz mask did not attach");
    objects.texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    objects.texture->Reset();
    QUELT_FUZZ_CHECK(objects.texture->CreatePixelStorage(32, 32, kTexFormatRGBA32, 0, 1, 1, 0), "the fuzz sprite's texture");
    objects.sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    objects.sprite->Reset();
    objects.sprite->ApplyLoadedState(4);
    objects.sprite->Initialize(*objects.texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
}
