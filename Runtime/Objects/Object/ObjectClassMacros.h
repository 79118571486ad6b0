#pragma once
// How a class derived from Object declares itself. In the class body:
//
//     class Foo : public Bar
//     {
//         QUELT_DECLARE_OBJECT_CLASS(Foo, Bar)
//     public:
//         Foo(MemLabelIdentifier label, ObjectCreationMode mode);
//     };
//
// and in its .cpp one of (see Runtime/Objects/Types/ClassRegistration.h):
//
//     QUELT_IMPLEMENT_CATALOGUE_CLASS(Foo, 1234)         // a class of the engine's class catalogue
//     QUELT_IMPLEMENT_OBJECT_CLASS(Foo, 5678, false)     // a class outside it (abstract flag last)
//
// The declaration gives the class its record (GetClassTypeRecord), overrides GetTypeRecord, names
// its base as Super and declares the factory that its registration hands to the type registry.
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object/ObjectCreationMode.h"

struct TypeRecord;

#define QUELT_DECLARE_OBJECT_CLASS(Class, BaseClass) \
public: \
    using Super = BaseClass; \
    /** The class's record; stable for the whole run. */ \
    static const TypeRecord* GetClassTypeRecord(); \
    const TypeRecord* GetTypeRecord() const override; \
    /** Allocates and constructs an instance; null for an abstract class. */ \
    static Object* CreateInstance(MemLabelIdentifier label, ObjectCreationMode mode); \
    \
private:
