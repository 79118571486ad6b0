#pragma once
// A stand-in for the managed runtime behind the runtime function table, for unit tests and the
// fuzzer of the bindings: managed objects are blocks in the runtime's 64-bit layout (a 16-byte
// header, then the fields: a wrapper's native pointer at 16; arrays with their length at 24 and
// elements from 32; strings with their length at 16 and UTF-16 units from 20), each allocated to
// the exact byte so that the address sanitizer sees any access past an array's last element.
// Every raise throws a FakeManagedException carrying the managed class and message, which
// CatchManaged hands to the test. A runtime function the fake does not stand in for throws
// FakeRuntimeFault naming it, as does a raise while a binding temporary is still alive.
//
// One fake at a time, on the main thread. While it lives, the runtime function table, the core
// and common class tables, the class maps and the engine assembly's image answer from the fake;
// its destruction frees every block it made and puts the previous state back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

class Object;

/// The managed exception a binding raised.
struct FakeManagedException
{
    std::string nameSpace;
    std::string className;
    std::string message;
    /// The parameter of an ArgumentNullException.
    std::string parameter;
};

/// A fault of the code under test that no managed caller could catch: a runtime function the fake
/// does not provide, or a raise while binding temporaries are alive (they would leak).
class FakeRuntimeFault : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

class FakeScriptingRuntime
{
public:
    FakeScriptingRuntime();
    ~FakeScriptingRuntime();
    FakeScriptingRuntime(const FakeScriptingRuntime&) = delete;
    FakeScriptingRuntime& operator=(const FakeScriptingRuntime&) = delete;

    /// The live fake, or null.
    static FakeScriptingRuntime* Current();

    /// The managed class of that name, made on first request. The engine's wrapper classes,
    /// value structs and the core library classes the bindings use exist from the start (with
    /// their base classes and element sizes), so the core class table and the class maps answer
    /// them; a class made later is found by name lookups only.
    ScriptingClassPtr Class(const char* nameSpace, const char* name);
    /// The "QueltEngine" class of that name.
    ScriptingClassPtr EngineClass(const char* name) { return Class("QueltEngine", name); }

    /// A new object of the class with its first field (the native pointer) set to `native`, not
    /// linked to anything.
    ScriptingObjectPtr NewWrapper(ScriptingClassPtr klass, void* native);
    /// The engine object's wrapper (made from its class's managed class when it has none), linked
    /// both ways as the runtime's wrappers are.
    ScriptingObjectPtr WrapperOf(Object& object);
    /// A wrapper of the class whose engine object is gone (its first field reads zero).
    ScriptingObjectPtr DestroyedWrapper(ScriptingClassPtr klass);
    /// A new zeroed array of `length` elements of `elementSize` bytes.
    ScriptingArrayPtr NewArray(ScriptingClassPtr element, int32_t elementSize, int32_t length);
    /// The System.Type object of the class (its runtime type at 16).
    ScriptingObjectPtr TypeObjectOf(ScriptingClassPtr klass);
    ScriptingStringPtr NewString(std::string_view utf8);
    /// The UTF-8 text of a string ("" for null).
    std::string StringText(ScriptingStringPtr string);
    /// A System.Collections.Generic.List of the element class: a backing array of `capacity`
    /// elements of which the first `size` count.
    ScriptingObjectPtr NewList(ScriptingClassPtr element, int32_t elementSize, int32_t capacity, int32_t size);
    ScriptingArrayPtr ListItems(ScriptingObjectPtr list);
    int32_t ListSize(ScriptingObjectPtr list);
    int32_t ListVersion(ScriptingObjectPtr list);

    /// The errors and warnings (and exceptions and asserts) logged since the last take.
    std::vector<std::string> TakeLoggedErrors();
    /// Managed objects, arrays and strings made and not yet freed.
    size_t LiveBlocks() const;
    /// Frees the blocks made after the first `mark` (a LiveBlocks() value taken earlier) that no
    /// strong handle holds; the runtime handles of freed blocks answer null from then on. A block
    /// a strong handle holds stays, as the collector keeps it: an engine object's wrapper made
    /// during a call is the one the object answers later (the block goes with the first free
    /// after the object let it go). Only the held block itself stays, not what its fields name.
    void FreeBlocksAfter(size_t mark);
    /// Live blocks that a strong handle holds.
    size_t HeldBlocks() const;

    struct State;

private:
    std::unique_ptr<State> m_State;
};

/// Runs `call`; the managed exception it raised, or nothing when it returned.
template<class Call>
std::optional<FakeManagedException> CatchManaged(Call&& call)
{
    try
    {
        call();
    }
    catch (const FakeManagedException& exception)
    {
        return exception;
    }
    return std::nullopt;
}

/// Runs `call`; what it raised as "Namespace.Class: message", or "" when it returned.
template<class Call>
std::string CatchManagedText(Call&& call)
{
    const std::optional<FakeManagedException> raised = CatchManaged(call);
    return raised.has_value() ? raised->nameSpace + "." + raised->className + ": " + raised->message : std::string();
}
