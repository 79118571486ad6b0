#pragma once
// An animator controller's constant: its layers (each running one state machine, or another
// layer's as an extra motion set) and state machines, the parameter layout and its defaults.
// Normally read from the controller asset; the builders here make the engine's own.
#include <cstdint>

#include "Runtime/Animation/Blobs/OffsetPtr.h"

class BlobAllocator;
struct SkeletonMask;
struct StateMachineConstant;
struct ValueArray;
struct ValueArrayConstant;

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    /// 0: the layer owning the state machine; above: a synced layer's motion set.
    uint32_t m_StateMachineMotionSetIndex = 0;
    uint32_t m_BodyMaskWord0 = 0;
    uint32_t m_BodyMaskWord1 = 0;
    uint32_t m_BodyMaskWord2 = 0;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    uint8_t m_IKPass = 1;
    uint8_t m_SyncedLayerAffectsTiming = 0;
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    const LayerConstant* GetLayer(uint32_t index) const { return m_LayerArray.Get()[index].Get(); }
    const StateMachineConstant* GetStateMachine(uint32_t index) const { return m_StateMachineArray.Get()[index].Get(); }
};

static_assert(sizeof(LayerConstant) == 48 && sizeof(ControllerConstant) == 48, "the controller constants are 48 bytes");

/// Offset arrays to the given records (0 for a null one); the records stay their owners'.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
    StateMachineConstant* const* stateMachines, ValueArrayConstant* values, ValueArray* defaultValues, BlobAllocator& allocator);
void DestroyControllerConstant(ControllerConstant* constant, BlobAllocator& allocator);
/// m_Binding and m_DefaultWeight are the caller's to set.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, BlobAllocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, BlobAllocator& allocator);

/// Registers the old names of the layer fields ("m_HumanLayerCount", "m_HumanLayerArray") with
/// the type-checked reader; once, at the animation module's start.
void RegisterControllerConstantRenames();
