/*
 * Runs managed methods on script behaviours along three routes. Fixed methods go from a slot
 * number to the cached method and straight to the runtime. Engine messages first turn their typed
 * MessageData into one managed argument. Calls by name go through CallMethodChecked, which
 * converts the argument or falls back to a managed invoke. The last two routes offer their result
 * to StartCoroutineIfEnumerator, but only once the managed instance is seen to still point at the
 * behaviour, since script code can destroy it.
 */
#include "Runtime/Mono/ScriptMessageCalls.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Messages/ScriptMessageServices.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

namespace
{
// The runtime's element type codes of the parameters a named call converts to.
constexpr int kCallElementBoolean = 0x02;
constexpr int kCallElementInt32 = 0x08;
constexpr int kCallElementSingle = 0x0C;
// The codes from Boolean up to this one form the range that AddCheckedCallArgument handles as
// boxed numbers, so the numeric order of these constants matters.
constexpr int kCallElementDouble = 0x0D;
constexpr int kCallElementString = 0x0E;
constexpr int kCallElementValueType = 0x11;
constexpr int kCallElementClass = 0x12;
constexpr int kCallElementObject = 0x1C;

// The message parameter type "MonoObject": a managed object handed to scripts as it is.
constexpr size_t kManagedObjectParameterTypeIndex = 3;

// Goes through the class's own type to reach its element code, so that a boxed argument's class
// can be compared directly with the code of a parameter type.
int CallElementTypeOfClass(ScriptingClassPtr klass)
{
    return GetScriptingTypeKind(GetScriptingClassType(klass));
}

// The value truncated toward zero, or false when the result lies outside int32 or the value is NaN
// (both comparisons fail for NaN). Float arguments come in widened, which is exact.
bool TruncateToInt32(double value, int32_t& result)
{
    // The bounds are exclusive and one step beyond the int32 range at the lower end, because the
    // fraction is dropped afterwards: -2147483648.9 passes and becomes -2147483648, 2147483647.9
    // becomes 2147483647, and 2147483648.0 is refused.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return false;
    // Converting a double outside the int32 range is undefined in C++, so the cast may only follow
    // the range test.
    result = static_cast<int32_t>(std::trunc(value));
    return true;
}

// A boxed number of the parameter's element type made from the argument, or null when the pair
// has no conversion (a float beyond the int range or NaN has none). The same type passes unchanged.
ScriptingObjectPtr ConvertBoxedCallNumber(ScriptingObjectPtr argument, int targetType)
{
    const int sourceType = CallElementTypeOfClass(GetManagedObjectClass(argument));
    // This is the only way through for types that have no case below: a boolean reaches a boolean
    // parameter here, while a boolean for an int parameter ends in null.
    if (sourceType == targetType)
        return argument;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    void* data = UnboxScriptingObject(argument);
    switch (targetType)
    {
    // Fractions are cut off, not rounded: 3.7 becomes 3 and -3.7 becomes -3.
    case kCallElementInt32:
    {
        int32_t value;
        double source;
        if (sourceType == kCallElementSingle)
            source = static_cast<double>(*static_cast<float*>(data));
        else if (sourceType == kCallElementDouble)
            source = *static_cast<double*>(data);
        else
            return nullptr;
        if (!TruncateToInt32(source, value))
            return nullptr;
        return BoxScriptingValue(common.int32, &value);
    }
    // Precision can be lost without a refusal: the int 16777217 becomes 16777216, the nearest
    // float.
    case kCallElementSingle:
    {
        float value;
        if (sourceType == kCallElementInt32)
            value = static_cast<float>(*static_cast<int32_t*>(data));
        else if (sourceType == kCallElementDouble)
            value = static_cast<float>(*static_cast<double*>(data));
        else
            return nullptr;
        return BoxScriptingValue(common.single, &value);
    }
    // Both conversions are exact, since a double holds every int32 and every float value.
    case kCallElementDouble:
    {
        double value;
        if (sourceType == kCallElementInt32)
            value = static_cast<double>(*static_cast<int32_t*>(data));
        else if (sourceType == kCallElementSingle)
            value = static_cast<double>(*static_cast<float*>(data));
        else
            return nullptr;
        return BoxScriptingValue(common.doubleClass, &value);
    }
    // Targets other than int, float and double take only their own type, which was let through
    // above.
    default:
        return nullptr;
    }
}

// Adds the argument in the form the single parameter takes; false when it cannot be passed
// directly (the managed InvokeMember then makes the call).
bool AddCheckedCallArgument(ManagedMethodCall& call, ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingTypePtr parameterType = GetScriptingMethodParameterType(method, 0);
    const int elementType = GetScriptingTypeKind(parameterType);
    ScriptingClassPtr parameterClass = GetScriptingClassFromType(parameterType);
    ScriptingClassPtr argumentClass = GetManagedObjectClass(argument);
    // A null from the conversion is passed on as false, not as an error: the caller then leaves
    // the matching to the managed InvokeMember.
    if (elementType >= kCallElementBoolean && elementType <= kCallElementDouble)
    {
        ScriptingObjectPtr converted = ConvertBoxedCallNumber(argument, elementType);
        if (converted == nullptr)
            return false;
        // The parameter takes the bare value, so the payload inside the box is passed and not the
        // box itself.
        call.AddStruct(UnboxScriptingObject(converted));
        return true;
    }
    switch (elementType)
    {
    case kCallElementValueType:
        // Value types need exactly the same class, because the bytes are handed over as they lie.
        // A boxed int for an enum parameter is therefore refused here.
        if (argumentClass != parameterClass)
            return false;
        call.AddStruct(UnboxScriptingObject(argument));
        return true;
    case kCallElementClass:
        // A reference may be of a derived class, so the test is for a subclass rather than for
        // equality.
        if (!IsScriptingSubclassOf(argumentClass, parameterClass))
            return false;
        call.AddObject(argument);
        return true;
    case kCallElementString:
        if (CallElementTypeOfClass(argumentClass) != kCallElementString)
            return false;
        call.AddObject(argument);
        return true;
    // Any argument fits an object parameter. A boxed number stays in its box.
    case kCallElementObject:
        call.AddObject(argument);
        return true;
    // Parameter kinds without a case above are not judged here; InvokeMember gets to try them.
    default:
        return false;
    }
}

// `detail` is used as a format and has to take the method name as %s and then the count as %d. For
// a method Fire of class Gun needing 2 parameters, the text is "Failed to call function Fire of
// class Gun", then on the next line "Calling function Fire with 1 parameter but the function
// requires 2."
void ReportNamedCallFailure(MonoBehaviour& behaviour, ScriptingMethodPtr method, const char* detail, int parameterCount)
{
    const char* name = GetScriptingMethodName(method);
    const core::string className = behaviour.GetScriptClassName();
    const core::string message = FormatString("Failed to call function %s of class %s\n", name, className.c_str())
        + FormatString(detail, name, parameterCount);
    ReportFixedPlace(message.c_str(), kLogModeError, "", 0, behaviour.GetInstanceID());
}

bool MethodReturnsEnumerator(ScriptingMethodPtr method)
{
    return IsCoroutineMethod(method, GetCommonScriptingClasses());
}

// Invokes a method without parameters on the behaviour's instance as it is, without an argument
// list; an exception is logged for the behaviour and gives null.
// The hot path's copy of ManagedMethodCall::Invoke: a change to how that one calls or logs is made here too.
ScriptingObjectPtr InvokeMessageMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    // Taken first: a call that destroys the behaviour and then raises is logged with its ID.
    const int32_t instanceID = behaviour.GetInstanceID();
    // The null is the argument list, so the method must take no parameters; this is not checked
    // here.
    ScriptingObjectPtr result = InvokeScriptingMethod(method, behaviour.GetInstance(), nullptr, exception);
    if (*exception == nullptr)
        return result;
    LogManagedException(*exception, instanceID, nullptr, true);
    return nullptr;
}

// A receiver that is no MonoBehaviour is passed over silently.
void HandleMessageForScript(Object* receiver, int32_t messageIndex, MessageData* data)
{
    if (MonoBehaviour* behaviour = AsMonoBehaviour(receiver))
        MonoBehaviourMessageDispatch(*behaviour, messageIndex, data);
}

bool ScriptHandlesMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)data;
    const MonoBehaviour* behaviour = AsMonoBehaviour(receiver);
    return behaviour != nullptr && MonoBehaviourWillHandleMessage(*behaviour, messageIndex);
}

// Initialised at compile time, so the table is complete before any start-up code can install it,
// and its address stays valid afterwards.
constinit const ScriptMessageServices g_ScriptMessageCalls{&HandleMessageForScript, &ScriptHandlesMessage};
} // namespace

// The slot is looked at before the GameObject, so a script without the method costs a single
// lookup. A behaviour with no GameObject gets no call.
ScriptingObjectPtr CallMessage(MonoBehaviour& behaviour, int32_t slot)
{
    ScriptingMethodPtr method = behaviour.GetMethod(slot);
    if (method == nullptr)
        return nullptr;
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return nullptr;
    ScriptingObjectPtr exception = nullptr;
    // The exception has been logged by then and is dropped here, so a caller cannot tell a raise
    // from a method that returned null. InvokeMethod is the variant that can.
    return InvokeMessageMethod(behaviour, method, &exception);
}

ScriptingObjectPtr CallUpdateMessage(MonoBehaviour& behaviour, int32_t slot)
{
    ScriptingMethodPtr method = behaviour.GetMethod(slot);
    ScriptingObjectPtr exception = nullptr;
    return method != nullptr ? InvokeMessageMethod(behaviour, method, &exception) : nullptr;
}

// The method's return value is discarded, so an enumerator returned here does not start a
// coroutine.
bool InvokeMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method)
{
    ScriptingObjectPtr exception = nullptr;
    InvokeMessageMethod(behaviour, method, &exception);
    return exception == nullptr;
}

// The parameter count decides. With 0 parameters the argument is ignored; with 1 parameter and an
// argument the call is made; the remaining pairs are reported. A null argument means "none given",
// so a one-parameter method cannot be called with null this way.
ScriptingObjectPtr CallMethodChecked(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
    ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    const int parameterCount = GetScriptingMethodParameterCount(method);
    ManagedMethodCall call;
    call.InitForTarget(behaviour.GetInstance(), method);
    call.SetContextInstanceID(behaviour.GetInstanceID());
    // Logging is off because the exception goes back to the caller. CallMethodOrStartCoroutine
    // logs it itself, so logging here as well would report it twice.
    call.SetLogExceptions(false);
    if (parameterCount == 0)
        return call.Invoke(exception);
    if (argument != nullptr && parameterCount == 1)
    {
        if (!AddCheckedCallArgument(call, method, argument))
        {
            // The prepared call is set up again for a managed helper that takes the instance, the
            // method's name and the raw argument, in that order. The context ID and the logging
            // choice are set again for the new call.
            call.InitForMethod(GetCoreScriptingClasses().Method(kCoreRowSetupCoroutineInvokeMember));
            call.SetContextInstanceID(behaviour.GetInstanceID());
            call.SetLogExceptions(false);
            call.AddObject(behaviour.GetInstance());
            call.AddString(GetScriptingMethodName(method));
            call.AddObject(argument);
        }
        return call.Invoke(exception);
    }
    // Reached with two or more parameters, or with one parameter and no argument. No script code
    // has run, and `exception` is still null, so the caller sees an ordinary null result.
    if (argument != nullptr)
        ReportNamedCallFailure(behaviour, method, "Calling function %s with 1 parameter but the function requires %d.",
            parameterCount);
    else
        ReportNamedCallFailure(behaviour, method, "Calling function %s with no parameters but the function requires %d.",
            parameterCount);
    return nullptr;
}

Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingObjectPtr exception = nullptr;
    // The ID and the instance are read before the call, because the behaviour may no longer exist
    // when they are needed after it.
    const int32_t instanceID = behaviour.GetInstanceID();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingObjectPtr result = CallMethodChecked(behaviour, method, argument, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    // The call may have destroyed the behaviour: then its instance no longer refers to it.
    if (GetWrapperNativePointer(instance) != &behaviour)
        return nullptr;
    // The original method is passed even if the call went through InvokeMember, because its
    // declaration decides whether the result is a coroutine.
    return StartCoroutineIfEnumerator(behaviour, method, result);
}

Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr result)
{
    // The test is on the method, not on the class of `result`. A method without a result gives
    // null and starts nothing.
    if (result == nullptr || !MethodReturnsEnumerator(method))
        return nullptr;
    // Starts as null, so null is what the caller gets if no record is written to it.
    Coroutine* coroutine = nullptr;
    CreateCoroutine(behaviour, result, method, &coroutine);
    return coroutine;
}

bool CallMethodByName(MonoBehaviour& behaviour, const char* name)
{
    // The search takes only methods without parameters, so an overload that needs an argument is
    // not found and the call cannot end in a parameter count error.
    ScriptingMethodPtr method = FindScriptingMethodWithFlags(behaviour.GetClass(), name, kSearchNoParameters);
    if (method == nullptr)
        return false;
    // The outcome is ignored: the function answers true even if the method raised, because true
    // means only that it was found.
    CallMethodOrStartCoroutine(behaviour, method, nullptr);
    return true;
}

void MonoBehaviourMessageDispatch(MonoBehaviour& behaviour, int32_t messageIndex, const void* messageData)
{
    // State machine behaviours are left out even if their script has a matching method.
    if (behaviour.IsStateMachineBehaviour() || behaviour.GetInstance() == nullptr)
        return;
    // The method cache holds the fixed methods first and the engine messages after them, so
    // message 5 sits at kFixedScriptMethodSlotCount + 5. MonoBehaviourWillHandleMessage uses the
    // same sum, and the two have to change together.
    ScriptingMethodPtr method = behaviour.GetMethod(kFixedScriptMethodSlotCount + messageIndex);
    if (method == nullptr)
        return;
    const MessageDescriptor* message = GetMessageByIndex(messageIndex);
    // A disabled behaviour still receives messages that lack this option. A message without a
    // descriptor is delivered too.
    if (!behaviour.GetEnabled() && message != nullptr && (message->m_Options & kMessageForEnabledScriptsOnly) != 0)
        return;

    const MessageData& data = *static_cast<const MessageData*>(messageData);
    ManagedMethodCall call;
    call.InitForTarget(behaviour.GetInstance(), method);
    call.SetContextInstanceID(behaviour.GetInstanceID());
    const TypeRecord* type = data.m_Type;
    // A message without a type is called with no argument. The records are compared by address,
    // and a type with no branch of its own is taken for an Object pointer at the end. A new kind
    // of plain value therefore needs a branch before that, or its bits would be used as an
    // address.
    if (type == nullptr)
    {
    }
    else if (type == MessageParameterType(kIntParameterID))
        call.AddInt(data.GetValue<int32_t>());
    else if (type == MessageParameterType(kFloatParameterID))
        call.AddFloat(data.GetValue<float>());
    else if (type == MessageParameterType(kBoolParameterID))
        call.AddBoolean(data.GetValue<uint64_t>() != 0);
    // A collision's value is the physics module's native record, which only it can read.
    else if (type == MessageParameterType(kCollisionParameterID))
        call.AddObject(GetPhysicsModuleInterface().CreateManagedCollision(data.GetValue<uint64_t>()));
    else if (type == MessageParameterType(kCollision2DParameterID))
        call.AddObject(GetPhysics2DModuleInterface().ConvertCollision2DToManaged(data.GetValue<uint64_t>()));
    // A controller's hit is made as a managed object by the physics module: it goes as it is.
    else if (type == &GetControllerColliderHitParameterType())
        call.AddObject(static_cast<ScriptingObjectPtr>(data.m_ManagedObject));
    else if (type == &GetParameterTypeRecord(kManagedObjectParameterTypeIndex))
    {
        // A managed object handed to scripts as it is: its class must fit the parameter.
        ScriptingObjectPtr managed = static_cast<ScriptingObjectPtr>(data.m_ManagedObject);
        ScriptingClassPtr expected = GetScriptingClassFromType(GetScriptingMethodParameterType(method, 0));
        // A null object skips the class test and is passed as a null argument.
        if (managed != nullptr && !IsScriptingSubclassOf(GetManagedObjectClass(managed), expected))
        {
            const core::string text = FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                GetScriptingMethodName(method), GetScriptingClassName(expected),
                GetScriptingClassName(GetManagedObjectClass(managed)));
            ReportFixedPlace(text.c_str(), kLogModeError, "", 0, behaviour.GetInstanceID());
            return;
        }
        call.AddObject(managed);
    }
    else
        call.AddObject(GetOrCreateManagedWrapper(data.GetValue<Object*>()));

    // Kept for the test after the call, which compares addresses without reading the behaviour.
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    // The call may have destroyed the behaviour: then its instance no longer refers to it.
    if (exception == nullptr && GetWrapperNativePointer(instance) == &behaviour)
        StartCoroutineIfEnumerator(behaviour, method, result);
}

bool MonoBehaviourWillHandleMessage(const MonoBehaviour& behaviour, int32_t messageIndex)
{
    // The enabled state is not asked, so true does not promise a call: the dispatch can still skip
    // a disabled behaviour.
    return behaviour.GetInstance() != nullptr && behaviour.GetMethod(kFixedScriptMethodSlotCount + messageIndex) != nullptr;
}

// The class record is dereferenced, so the MonoBehaviour type has to be registered before this
// runs.
void InstallScriptMessageHandlers()
{
    SetScriptMessageServices(&g_ScriptMessageCalls);
    RegisterScriptMessageHandler(GetMessageHandlerTable(), *MonoBehaviour::GetClassTypeRecord());
}
