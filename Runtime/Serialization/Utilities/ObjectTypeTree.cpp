#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// A script component's fields live partly in its managed instance: that instance's bytes are the
// second range of the description. Without a scripting runtime, or before the wrapper exists, the
// behaviour has no instance and the range is empty.
void SetManagedInstanceRange(const Object& object, TypeTreeBuildTransfer& transfer)
{
    const ScriptingObjectPtr instance = GetScriptingGCHandleRecordTarget(object.GetManagedWrapperHandle());
    int32_t size = 0;
    if (instance != nullptr)
    {
        const ScriptingClassPtr managedClass = GetScriptingObjectClass(instance);
        size = managedClass != nullptr ? GetScriptingClassInstanceSize(managedClass) : 0;
    }
    transfer.SetSecondRange(instance, size);
}
} // namespace

void GenerateTypeTreeOf(Object& object, TypeTree& tree, uint32_t options)
{
    tree.Reset();
    const TypeRecord* type = object.GetTypeRecord();
    TypeTreeBuildTransfer transfer;
    transfer.Init(&tree, options, &object, type != nullptr ? type->size : 0);
    if (IsScriptComponent(object))
        SetManagedInstanceRange(object, transfer);

    // The class's field list opens no root of its own: the root names the class, as stored trees do.
    transfer.BeginField("Base", type != nullptr ? type->className : "", &object, 0);
    object.TransferTypeTreeBuild(transfer);
    transfer.EndField();
}

void GenerateTypeTreeForCopy(Object& object, TypeTree& tree)
{
    GenerateTypeTreeOf(object, tree, kTransferObjectCopy);
}
