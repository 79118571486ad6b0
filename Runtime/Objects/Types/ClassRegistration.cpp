/*
 * Chains static registrars into one singly linked list and later turns each entry into a
 * registration with the process-wide type registry. Constructors only link themselves in during
 * static initialisation; RegisterAll then calls the stored functions, which for the implement
 * macros lead to RegisterCatalogueClass or RegisterOwnClass. Both of these return without doing
 * anything when there is no registry, so it has to exist before RegisterAll runs.
 */
#include "Runtime/Objects/Types/ClassRegistration.h"

#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Constant-initialised, so registrars constructed by other files' static initialisers find it.
constinit ClassRegistrar* g_FirstRegistrar = nullptr;
constinit ClassRegistrar* g_LastRegistrar = nullptr;
} // namespace

ClassRegistrar::ClassRegistrar(RegisterFunction function) : m_Function(function), m_Next(nullptr)
{
    if (g_LastRegistrar != nullptr)
        g_LastRegistrar->m_Next = this;
    else
        g_FirstRegistrar = this;
    // Appending at the tail makes the entries of one source file run in their order of definition;
    // between source files the order is unspecified.
    g_LastRegistrar = this;
}

void ClassRegistrar::RegisterAll()
{
    for (ClassRegistrar* registrar = g_FirstRegistrar; registrar != nullptr; registrar = registrar->m_Next)
        registrar->m_Function();
}

Object* CreateNoObjectInstance(MemLabelIdentifier label, ObjectCreationMode mode)
{
    (void)label;
    (void)mode;
    return nullptr;
}

bool IsCreatableType(const TypeRecord* type)
{
    return type != nullptr && type->factory != nullptr && type->factory != &CreateNoObjectInstance;
}

void RegisterCatalogueClass(PersistentTypeID id, ObjectFactory factory, int32_t size, const ClassCallbacks& callbacks)
{
    const ClassCatalogueRow* row = FindClassCatalogueRow(id);
    TypeRegistry* registry = GetTypeRegistry();
    if (row == nullptr || registry == nullptr)
        return;
    // Row and record share one index, so the row's distance from the table's start picks its
    // record too.
    TypeRegistration registration =
        MakeClassCatalogueRegistration(size_t(row - GetClassCatalogue()), GetClassCatalogueRecords());
    // Settled before the duplicate check below, which compares it; an abstract row gets the
    // null-answering factory whatever the caller passed.
    registration.fields.factory = row->isAbstract ? &CreateNoObjectInstance : factory;
    // A module may register its classes before or after their own files do (the internal calls
    // register the modules early): the same class again is no conflict, and registering it anew
    // would drop the numbering it may have been given.
    const TypeRecord* existing = registry->FindTypeByPersistentID(id);
    if (existing == registration.record && existing->factory == registration.fields.factory)
        return;
    registration.fields.size = size;
    registration.initializeClass = callbacks.initialize;
    registration.postInitializeClass = callbacks.postInitialize;
    registration.cleanupClass = callbacks.cleanup;
    registry->RegisterType(registration);
}

void RegisterOwnClass(TypeRecord& record, const TypeRecord* base, const char* name, PersistentTypeID id,
    ObjectFactory factory, int32_t size, bool isAbstract, const ClassCallbacks& callbacks)
{
    TypeRegistry* registry = GetTypeRegistry();
    if (registry == nullptr)
        return;
    TypeRegistration registration = {};
    // The runtime index stays undefined until the registry is numbered.
    registration.fields = {base, factory, name, "", id, size, kUndefinedRuntimeTypeIndex, 0, isAbstract, false, false,
        false, nullptr, 0};
    registration.record = &record;
    registration.initializeClass = callbacks.initialize;
    registration.postInitializeClass = callbacks.postInitialize;
    registration.cleanupClass = callbacks.cleanup;
    registry->RegisterType(registration);
}
