#pragma once
// Test fixture: a small class tree numbered in a type registry of its own, and a message list of
// its own, so handler tables can be built without the engine's classes and messages.
//
//     Object (0)
//       TestAsset (1)
//       TestComponent (2, abstract)
//         TestRenderer (3)
//           TestMeshRenderer (4)
//         TestScript (5)
//           TestDerivedScript (6)
//
// Messages, numbered: "Gamma" 0 (float; scripts, interest-tracked), "Alpha" 1 (int; scripts),
// "Beta" 2 (none), "Delta" 3 (none; enabled scripts only), "Epsilon" 4 (none).
#include <cstdint>

#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

/// A parameter type record that is never registered: only its address matters.
inline TypeRecord MakeTestParameterType(const char* name)
{
    return TypeRecord{nullptr, nullptr, name, "", -1, 0, kUndefinedRuntimeTypeIndex, 0, false, false, false, false, nullptr, 0};
}

struct MessageTestClasses
{
    TypeRegistry registry;
    TypeRecord object{};
    TypeRecord asset{};
    TypeRecord component{};
    TypeRecord renderer{};
    TypeRecord meshRenderer{};
    TypeRecord script{};
    TypeRecord derivedScript{};

    TypeRecord intType = MakeTestParameterType("int");
    TypeRecord floatType = MakeTestParameterType("float");

    MessageList messages;
    MessageDescriptor alpha{messages, "Alpha", kMessageForScripts, &intType};
    MessageDescriptor beta{messages, "Beta", kMessageNoOptions, nullptr};
    MessageDescriptor gamma{messages, "Gamma", kMessageForScripts | kMessageInterestTracked, &floatType};
    MessageDescriptor delta{messages, "Delta", kMessageForScripts | kMessageForEnabledScriptsOnly, nullptr};
    MessageDescriptor epsilon{messages, "Epsilon", kMessageNoOptions, nullptr};

    MessageTestClasses()
    {
        // Registered children first: the numbering follows the tree and the names, not this order.
        Register(derivedScript, &script, "TestDerivedScript", 1006, false);
        Register(object, nullptr, "Object", 0, true);
        Register(meshRenderer, &renderer, "TestMeshRenderer", 1004, false);
        Register(component, &object, "TestComponent", 1002, true);
        Register(renderer, &component, "TestRenderer", 1003, false);
        Register(asset, &object, "TestAsset", 1001, false);
        Register(script, &component, "TestScript", 1005, false);
        registry.InitializeTypeIndices();
    }

    void Register(TypeRecord& record, const TypeRecord* base, const char* name, PersistentTypeID id, bool isAbstract)
    {
        TypeRegistration registration{};
        registration.fields = TypeRecord{base, nullptr, name, "", id, 0, kUndefinedRuntimeTypeIndex, 0, isAbstract,
            false, false, false, nullptr, 0};
        registration.record = &record;
        registry.RegisterType(registration);
    }
};
