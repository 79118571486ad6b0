/*
 * Implements the object classes that serialization tests write, read and describe, and the fixture
 * that owns their instances. Their transfers pass the base's fields first and then their own, in
 * the order that becomes the stream order. Along the way the classes note what was done to them,
 * such as hook calls, transfer options or an image lookup, for tests to inspect afterwards.
 * Objects made through the fixture are kept in m_Objects until TearDown destroys them.
 */
#include "Runtime/Serialization/Utilities/Tests/SerializedStateTestObjects.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestFieldsObject, kTestFieldsObjectID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestOtherFieldsObject, kTestOtherFieldsObjectID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestAbstractFieldsObject, kTestAbstractFieldsObjectID, true)
QUELT_IMPLEMENT_OBJECT_CLASS(TestScriptedBehaviour, kTestScriptedBehaviourID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestImageUser, kTestImageUserID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(TestScriptAsset, kTestScriptAssetID, false)

// The script component class's record is the catalogue's; nothing registers a factory for it.
const TypeRecord* TestScriptComponentBase::GetClassTypeRecord()
{
    return &GetScriptComponentTypeRecord();
}
const TypeRecord* TestScriptComponentBase::GetTypeRecord() const
{
    return GetClassTypeRecord();
}
Object* TestScriptComponentBase::CreateInstance(MemLabelIdentifier, ObjectCreationMode)
{
    return nullptr;
}

// The script class's record is the catalogue's, as for the script component class above.
const TypeRecord* TestMonoScriptBase::GetClassTypeRecord()
{
    return GetClassCatalogueRecord(115);
}
const TypeRecord* TestMonoScriptBase::GetTypeRecord() const
{
    return GetClassTypeRecord();
}
Object* TestMonoScriptBase::CreateInstance(MemLabelIdentifier, ObjectCreationMode)
{
    return nullptr;
}

// The item array allocates under the object's own label, so its memory is accounted with the
// object.
TestFieldsObject::TestFieldsObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Items(label)
{
}

void TestFieldsObject::Reset()
{
    // Hooks log themselves in call order, so a test can check both which ones ran and their
    // sequence.
    m_Calls.push_back("Reset");
    m_Value = 7;
    m_Scale = 0.5f;
    m_Items.clear();
}

void TestFieldsObject::CheckConsistency()
{
    m_Calls.push_back("CheckConsistency");
}

void TestFieldsObject::ApplyLoadedState(int32_t mode)
{
    // The mode is part of the entry; a serialized copy, for example, leaves "ApplyLoadedState 0".
    m_Calls.push_back("ApplyLoadedState " + std::to_string(mode));
}

void TestFieldsObject::SetHideFlags(uint32_t flags)
{
    m_Calls.push_back("SetHideFlags " + std::to_string(flags));
    Super::SetHideFlags(flags);
}

template<class TransferFunction>
void TestFieldsObject::Transfer(TransferFunction& transfer)
{
    // Decided at compile time for each transfer type, so a tree build can be told from a read or
    // write.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        ++s_TreeBuilds;
        m_TreeOptions = transfer.GetOptions();
    }
    if constexpr (TransferFunction::kIsReading)
        m_ReadOptions = transfer.GetOptions();
    // Field order is the byte order of the binary form. Tests that shorten the bytes rely on
    // m_Items coming last.
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Items, "m_Items");
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(TestFieldsObject)

template<class TransferFunction>
void TestImageUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ImageOffset, "m_ImageOffset");
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamReadTransfer> ||
        std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        // Uses the offset read just above, so the field has to be transferred first. A null result
        // means that no 4 bytes were found there.
        const uint8_t* bytes = transfer.GetCache().GetResourceImageData(kResourceImageDefault, m_ImageOffset, 4);
        m_FoundImage = bytes != nullptr;
        // Cleared before the lookup, so a failed one does not leave the word of an earlier read.
        m_ImageWord = 0;
        if (bytes != nullptr)
            std::memcpy(&m_ImageWord, bytes, 4);
    }
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(TestImageUser)

template<class TransferFunction>
void TestScriptedBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Health, "m_Health");
    // The flag is not serialized itself, so both sides must have it set alike beforehand. It gives
    // two objects of one class different layouts.
    if (m_HasArmor)
        transfer.Transfer(m_Armor, "m_Armor");
    // This field lies outside the component, in the managed instance, and is skipped when there is
    // none.
    if (m_Managed != nullptr)
        transfer.Transfer(m_Managed->charge, "m_Charge");
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(TestScriptedBehaviour)

void EnsureSerializedStateClassesNumbered()
{
    EnsureAllClassesRegistered();
}

Object* SerializedStateTest::MakeObject(const TypeRecord* type)
{
    Object* object = CreateObjectOfType(type);
    // A failed creation is returned as null but not recorded, so TearDown meets real objects only.
    if (object != nullptr)
        m_Objects.push_back(object);
    return object;
}

void SerializedStateTest::TearDown()
{
    // A test that destroys an object itself must first remove it from m_Objects.
    for (Object* object : m_Objects)
        DestroyObjectInstance(object);
    m_Objects.clear();
}
