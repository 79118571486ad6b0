#pragma once
// A class's own registration: a static ClassRegistrar made by the implement macros joins one
// process-wide list during static initialisation; RegisterAllClasses runs every entry of the list
// and then fills in the catalogue classes that no entry registered.
//
//     QUELT_IMPLEMENT_CATALOGUE_CLASS(Foo, 1234)
//         Foo is the catalogue's class 1234: its record is the catalogue's, with Foo's factory
//         (null-answering when the row is abstract) and sizeof(Foo).
//     QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Foo, 1234, init, postInit, cleanup)
//         The same with class callbacks (any may be nullptr).
//     QUELT_IMPLEMENT_OBJECT_CLASS(Foo, 5678, isAbstract)
//         A class outside the catalogue: a record of its own named "Foo" in the empty namespace.
//     QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Foo, 1234)
//         Foo is the catalogue's class 1234 without a registrar of its own: the registration of
//         the optional module it belongs to registers it, through RegisterCatalogueClass.
#include <new>
#include <type_traits>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"

/// One entry of the list of class registrations.
class ClassRegistrar
{
public:
    using RegisterFunction = void (*)();
    /// Appends the entry to the process-wide list. Static initialisation.
    explicit ClassRegistrar(RegisterFunction function);

    /// Runs every entry's function, in list order. Main thread.
    static void RegisterAll();

private:
    RegisterFunction m_Function;
    ClassRegistrar* m_Next;
};

/// The three class callbacks of a registration.
struct ClassCallbacks
{
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

/// Registers a catalogue class with its factory and size. Main thread, start-up.
void RegisterCatalogueClass(PersistentTypeID id, ObjectFactory factory, int32_t size, const ClassCallbacks& callbacks);
/// Registers a class outside the catalogue into its own record.
void RegisterOwnClass(TypeRecord& record, const TypeRecord* base, const char* name, PersistentTypeID id,
    ObjectFactory factory, int32_t size, bool isAbstract, const ClassCallbacks& callbacks);

/// Allocates an instance of Class under the label (alignment 16) and constructs it; null for a
/// class that cannot be instantiated.
template <class Class>
Object* CreateObjectInstance(MemLabelIdentifier label, ObjectCreationMode mode)
{
    if constexpr (std::is_abstract_v<Class> || !std::is_constructible_v<Class, MemLabelIdentifier, ObjectCreationMode>)
    {
        (void)label;
        (void)mode;
        return nullptr;
    }
    else
    {
        void* block = AllocateMemory(sizeof(Class), alignof(Class) > 16 ? alignof(Class) : 16, label,
            kAllocateOptionReturnNullIfOutOfMemory);
        if (block == nullptr)
            return nullptr;
        return new (block) Class(label, mode);
    }
}

/// The factory that answers null, for abstract classes.
Object* CreateNoObjectInstance(MemLabelIdentifier label, ObjectCreationMode mode);
/// True when objects of the class can be made: it has a factory other than CreateNoObjectInstance
/// (abstract classes, catalogue classes not implemented here and classes only files name cannot).
bool IsCreatableType(const TypeRecord* type);

#define QUELT_IMPLEMENT_OBJECT_CLASS_COMMON(Class) \
    const TypeRecord* Class::GetTypeRecord() const { return Class::GetClassTypeRecord(); } \
    Object* Class::CreateInstance(MemLabelIdentifier label, ObjectCreationMode mode) \
    { \
        return CreateObjectInstance<Class>(label, mode); \
    }

#define QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Class, id, init, postInit, cleanup) \
    QUELT_IMPLEMENT_OBJECT_CLASS_COMMON(Class) \
    const TypeRecord* Class::GetClassTypeRecord() \
    { \
        /* The catalogue's records never move: its search runs once, not on every class test. */ \
        static const TypeRecord* const record = GetClassCatalogueRecord(id); \
        return record; \
    } \
    static ClassRegistrar s_ClassRegistrar_##Class([] { \
        RegisterCatalogueClass(id, &Class::CreateInstance, int32_t(sizeof(Class)), ClassCallbacks{init, postInit, cleanup}); \
    });

#define QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Class, id) \
    QUELT_IMPLEMENT_OBJECT_CLASS_COMMON(Class) \
    const TypeRecord* Class::GetClassTypeRecord() \
    { \
        static const TypeRecord* const record = GetClassCatalogueRecord(id); \
        return record; \
    }

#define QUELT_IMPLEMENT_CATALOGUE_CLASS(Class, id) \
    QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Class, id, nullptr, nullptr, nullptr)

#define QUELT_IMPLEMENT_OBJECT_CLASS(Class, id, isAbstract) \
    QUELT_IMPLEMENT_OBJECT_CLASS_COMMON(Class) \
    static TypeRecord s_ClassRecord_##Class = {nullptr, nullptr, #Class, "", id, -1, kUndefinedRuntimeTypeIndex, 0, \
        isAbstract, false, false, false, nullptr, 0}; \
    const TypeRecord* Class::GetClassTypeRecord() { return &s_ClassRecord_##Class; } \
    static ClassRegistrar s_ClassRegistrar_##Class([] { \
        RegisterOwnClass(s_ClassRecord_##Class, Class::Super::GetClassTypeRecord(), #Class, id, \
            (isAbstract) ? &CreateNoObjectInstance : &Class::CreateInstance, int32_t(sizeof(Class)), isAbstract, \
            ClassCallbacks{nullptr, nullptr, nullptr}); \
    });
