/*
 * Builds recording components for chosen class records and swaps a record's factory so that
 * ordinary creation yields them. Install saves the record's factory and size, then assigns a
 * template-generated factory, which finds its record in s_SlotRecords and hands it to
 * CreateStandInObject to pick the component or behaviour kind. The object keeps the record's
 * address and answers GetTypeRecord with it, while its overrides write to the shared journal.
 * Restore undoes the record changes, but slot assignments stay for the rest of the run.
 */
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"

#include <array>
#include <new>
#include <utility>

#include <gtest/gtest.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/Tests/TestJournal.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
void Record(const Object& object, const char* what, int64_t value = 0)
{
    GetTestJournal().push_back({object.GetInstanceID(), what, value});
}

// A factory has no context, so each installed record gets a slot with a factory of its own.
constexpr size_t kFactorySlotCount = 64;
// Filled front to back and never cleared, so a record keeps its slot across scopes and the first
// null entry ends the used part.
std::array<const TypeRecord*, kFactorySlotCount> s_SlotRecords{};

template <size_t Slot>
Object* SlotFactory(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return CreateStandInObject(*s_SlotRecords[Slot], label, mode);
}

template <size_t... Slots>
constexpr std::array<ObjectFactory, sizeof...(Slots)> MakeSlotFactories(std::index_sequence<Slots...>)
{
    // Element i must be SlotFactory<i>: FactoryForRecord uses one index for both arrays.
    return {&SlotFactory<Slots>...};
}

constexpr std::array<ObjectFactory, kFactorySlotCount> kSlotFactories =
    MakeSlotFactories(std::make_index_sequence<kFactorySlotCount>());

ObjectFactory FactoryForRecord(const TypeRecord& type)
{
    for (size_t slot = 0; slot < kFactorySlotCount; ++slot)
    {
        if (s_SlotRecords[slot] == &type)
            return kSlotFactories[slot];
        if (s_SlotRecords[slot] == nullptr)
        {
            s_SlotRecords[slot] = &type;
            return kSlotFactories[slot];
        }
    }
    // Reached by the 65th distinct record of a run; the test is marked failed, and the caller
    // still gets a callable factory.
    ADD_FAILURE() << "more than " << kFactorySlotCount << " stand-in classes";
    return &CreateNoObjectInstance;
}

template <class Class>
Object* Construct(const TypeRecord& type, MemLabelIdentifier label, ObjectCreationMode mode)
{
    // Alignment is at least 16: a class aligned to 8 gets 16, one aligned to 32 keeps 32.
    void* block = AllocateMemory(sizeof(Class), alignof(Class) > 16 ? alignof(Class) : 16, label,
        kAllocateOptionReturnNullIfOutOfMemory);
    // The allocation option reports exhaustion as null, and placement new must not run on a null
    // block.
    return block != nullptr ? new (block) Class(label, mode, type) : nullptr;
}
}

template <class Base>
StandInOf<Base>::StandInOf(MemLabelIdentifier label, ObjectCreationMode mode, const TypeRecord& type)
    : Base(label, mode), m_Type(&type)
{
}

template <class Base>
void StandInOf<Base>::Reset()
{
    // The base runs first, so the hook sees the object already reset and can change it last.
    Base::Reset();
    Record(*this, "Reset");
    if (m_Hooks.onReset)
        m_Hooks.onReset(*this);
}

template <class Base>
void StandInOf<Base>::PostReset()
{
    Record(*this, "PostReset");
}

template <class Base>
void StandInOf<Base>::ApplyLoadedState(int32_t mode)
{
    Base::ApplyLoadedState(mode);
    Record(*this, "ApplyLoadedState", mode);
    if (m_Hooks.onApplyLoadedState)
        m_Hooks.onApplyLoadedState(*this, mode);
}

template <class Base>
void StandInOf<Base>::Deactivate(int32_t deactivationMode)
{
    Base::Deactivate(deactivationMode);
    Record(*this, "Deactivate", deactivationMode);
    if (m_Hooks.onDeactivate)
        m_Hooks.onDeactivate(*this, deactivationMode);
}

template <class Base>
void StandInOf<Base>::OnGameObjectDestroying()
{
    Record(*this, "OnGameObjectDestroying");
}

// The header declares both instantiations extern, so the member bodies are emitted here; a further
// Base would need its own pair of lines.
template class StandInOf<Component>;
template class StandInOf<Behaviour>;

void StandInBehaviour::AddToManager()
{
    Record(*this, "AddToManager");
}

void StandInBehaviour::RemoveFromManager()
{
    Record(*this, "RemoveFromManager");
}

Object* CreateStandInObject(const TypeRecord& type, MemLabelIdentifier label, ObjectCreationMode mode)
{
    // The C++ type has to follow the record, or code that tests the record and then casts to
    // Behaviour would get a plain Component.
    if (type.IsDerivedFrom(*Behaviour::GetClassTypeRecord()))
        return Construct<StandInBehaviour>(type, label, mode);
    return Construct<StandInComponent>(type, label, mode);
}

StandInHooks* GetStandInHooks(Object* object)
{
    // The two instantiations share no base that holds m_Hooks, so each needs its own cast; a null
    // object fails both and yields null.
    if (auto* component = dynamic_cast<StandInComponent*>(object))
        return &component->m_Hooks;
    if (auto* behaviour = dynamic_cast<StandInOf<Behaviour>*>(object))
        return &behaviour->m_Hooks;
    return nullptr;
}

StandInComponentScope::StandInComponentScope(std::initializer_list<const char*> classNames)
{
    for (const char* name : classNames)
        EXPECT_TRUE(Install(name)) << "no class named " << name;
}

StandInComponentScope::~StandInComponentScope()
{
    Restore();
}

void StandInComponentScope::Save(TypeRecord& record)
{
    m_Saved.push_back({&record, record.factory, record.size});
}

void StandInComponentScope::Install(const TypeRecord& type)
{
    // Registering copies the catalogue's fields into the records: it must come first, or it would
    // put the null-answering factories back (a scope may be built before a fixture's SetUp).
    EnsureAllClassesRegistered();
    TypeRecord& record = const_cast<TypeRecord&>(type);
    // Must precede the writes below, since it copies the factory and size that Restore puts back.
    Save(record);
    record.factory = FactoryForRecord(type);
    record.size = int32_t(type.IsDerivedFrom(*Behaviour::GetClassTypeRecord()) ? sizeof(StandInBehaviour)
                                                                                : sizeof(StandInComponent));
}

bool StandInComponentScope::Install(const char* className)
{
    EnsureAllClassesRegistered();
    const TypeRecord* type = FindTypeByName(className);
    if (type == nullptr)
        return false;
    Install(*type);
    return true;
}

void StandInComponentScope::InstallFailing(const TypeRecord& type)
{
    EnsureAllClassesRegistered();
    TypeRecord& record = const_cast<TypeRecord&>(type);
    Save(record);
    // The size stays as it was, because this factory makes no object.
    record.factory = &CreateNoObjectInstance;
}

void StandInComponentScope::Restore()
{
    // Last saved first, so that a record installed twice ends with its first factory.
    for (auto saved = m_Saved.rbegin(); saved != m_Saved.rend(); ++saved)
    {
        saved->record->factory = saved->factory;
        saved->record->size = saved->size;
    }
    // Emptying the list makes a second call harmless, such as the destructor's after an explicit
    // Restore.
    m_Saved.clear();
}
