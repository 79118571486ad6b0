// What the sorting groups install into the seams of the layers below them at run-time
// initialisation, and withdraw at clean-up: the script operations of the component.
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Sprites/SortingGroupScriptOperations.h"

namespace
{
SortingGroup& AsGroup(Object& object)
{
    return static_cast<SortingGroup&>(object);
}

// The bindings ask IsSortingGroup first and call the rest only on a group.
class SortingGroupScriptOperationsImplementation final : public SortingGroupScriptOperations
{
public:
    bool IsSortingGroup(const Object& object) override { return object.IsDerivedFrom(*SortingGroup::GetClassTypeRecord()); }
    core::string GetSortingLayerName(Object& group) override { return AsGroup(group).GetSortingLayerName(); }
    int32_t GetSortingLayerID(Object& group) override { return AsGroup(group).GetSortingLayerID(); }
    void SetSortingLayerName(Object& group, const core::string& name) override { AsGroup(group).SetSortingLayerName(name); }
    void SetSortingLayerID(Object& group, int32_t uniqueID) override { AsGroup(group).SetSortingLayerID(uniqueID); }
    int32_t GetSortingOrder(Object& group) override { return AsGroup(group).GetSortingOrder(); }
    void SetSortingOrder(Object& group, int32_t order) override { AsGroup(group).SetSortingOrder(order); }
    uint32_t GetSortingGroupID(Object& group) override { return AsGroup(group).GetParentGroupIndex(); }
    uint32_t GetSortingGroupOrder(Object& group) override { return AsGroup(group).GetOrderInParent(); }
    int32_t GetIndex(Object& group) override { return int32_t(AsGroup(group).GetIndex()); }
};

SortingGroupScriptOperationsImplementation s_Operations;

void InstallSortingGroupSeams(void*)
{
    SetSortingGroupScriptOperations(&s_Operations);
}

void WithdrawSortingGroupSeams(void*)
{
    if (GetSortingGroupScriptOperations() == &s_Operations)
        SetSortingGroupScriptOperations(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_SortingGroupSeams(&InstallSortingGroupSeams, &WithdrawSortingGroupSeams);
} // namespace
