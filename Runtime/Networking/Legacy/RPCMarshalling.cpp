/*
 * Carries a scripted call from an object array to bits and back to a running method, with the
 * method's declaration as the only schema. Sending goes through PackRPCArguments, which finds the
 * method script by script with FindRPCMethod and has WriteRPCArguments check the values and, for
 * the first match, write them. Receiving goes through InvokeRPC, which finds the methods the same
 * way and has InvokeRPCMethod decode the arguments and run each one. The bits carry no types, so
 * both sides must agree on order and encoding: a change to a write case needs its twin in the read
 * case.
 */
#include "Runtime/Networking/Legacy/RPCMarshalling.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkMessageInfo.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
// The runtime's element-type codes of the types a call can carry.
enum TypeKind : int
{
    kKindBoolean = 0x02,
    // Travels only as an array element: IsCarried has no case for it, so a lone byte parameter is
    // refused while a byte array passes.
    kKindByte = 0x05,
    kKindInt32 = 0x08,
    kKindSingle = 0x0C,
    kKindString = 0x0E,
    kKindValueType = 0x11,
    kKindArray = 0x1D,
};

// The kit's string compressor carries at most this many bytes.
constexpr size_t kLongestRPCString = 4095;

enum ValueClass
{
    kValueOther,
    kValuePlayer,
    kValueViewID,
    kValueVector3,
    kValueQuaternion,
    kValueMessageInfo,
};

// Tells the engine's value types apart by namespace and class name, so no class pointers have to
// be looked up beforehand. A null class, or one from another namespace, comes out as kValueOther,
// which the callers treat as a type that cannot travel.
ValueClass ClassifyValue(ScriptingClassPtr klass)
{
    if (klass == nullptr || std::strcmp(GetScriptingClassNamespace(klass), "QueltEngine") != 0)
        return kValueOther;
    const char* name = GetScriptingClassName(klass);
    if (std::strcmp(name, "NetworkPlayer") == 0)
        return kValuePlayer;
    if (std::strcmp(name, "NetworkViewID") == 0)
        return kValueViewID;
    if (std::strcmp(name, "Vector3") == 0)
        return kValueVector3;
    if (std::strcmp(name, "Quaternion") == 0)
        return kValueQuaternion;
    if (std::strcmp(name, "NetworkMessageInfo") == 0)
        return kValueMessageInfo;
    return kValueOther;
}

// The size of one array element that travels, 0 for an element type that does not.
int ArrayElementSize(ScriptingClassPtr element)
{
    if (element == nullptr)
        return 0;
    switch (GetScriptingTypeKind(GetScriptingClassType(element)))
    {
        // A bool inside an array takes a whole byte, since elements are copied as they lie in
        // memory; a lone bool goes through the stream's own bool encoding instead.
        case kKindBoolean:
        case kKindByte:
            return 1;
        case kKindInt32:
        case kKindSingle:
            return 4;
        case kKindValueType:
            switch (ClassifyValue(element))
            {
                case kValuePlayer: return 4;
                case kValueViewID: return static_cast<int>(sizeof(NetworkViewID));
                case kValueVector3: return 12;
                case kValueQuaternion: return 16;
                default: return 0;
            }
        default:
            return 0;
    }
}

// The element class of a declared one-dimensional array parameter.
ScriptingClassPtr DeclaredElementClass(ScriptingTypePtr type)
{
    ScriptingClassPtr klass = GetScriptingClassFromType(type);
    if (klass == nullptr)
        return nullptr;
    // Arrays of higher rank give null, which ArrayElementSize turns into 0 and so into a refusal.
    // An int[][] has rank 1 and passes here, but its element is itself an array and has no size
    // either.
    return GetManagedRuntimeApi().mono_class_get_rank(klass) == 1 ? GetManagedRuntimeApi().mono_class_get_element_class(klass)
                                                                  : nullptr;
}

// Looks at the declared type only, so WriteRPCArguments checks the element type of the actual
// array separately. Strings pass here but not as array elements.
bool IsCarried(ScriptingTypePtr type)
{
    switch (GetScriptingTypeKind(type))
    {
        case kKindBoolean:
        case kKindInt32:
        case kKindSingle:
        case kKindString:
            return true;
        case kKindValueType:
        {
            const ValueClass value = ClassifyValue(GetScriptingClassFromType(type));
            // NetworkMessageInfo is left out because the receiver fills it in itself; a sender
            // that supplies one as an argument is refused as not supported.
            return value != kValueOther && value != kValueMessageInfo;
        }
        case kKindArray:
            return ArrayElementSize(DeclaredElementClass(type)) != 0;
        default:
            return false;
    }
}

bool IsMessageInfo(ScriptingTypePtr type)
{
    return GetScriptingTypeKind(type) == kKindValueType && ClassifyValue(GetScriptingClassFromType(type)) == kValueMessageInfo;
}

std::string TypeName(ScriptingTypePtr type)
{
    char* name = type != nullptr ? GetScriptingTypeName(type) : nullptr;
    std::string text = name != nullptr ? name : "";
    if (name != nullptr)
        GetManagedRuntimeApi().mono_quelt_g_free(name);
    return text;
}

void ReportRPCError(const std::string& message, const Object* context)
{
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, context != nullptr ? context->GetInstanceID() : 0);
}

// The cast is unchecked, so the type test has to come first. PackRPCArguments and InvokeRPC use a
// null result to skip components that are not scripts, which would otherwise end the call with an
// error from FindRPCMethod.
MonoBehaviour* AsScript(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord())
        ? static_cast<MonoBehaviour*>(component)
        : nullptr;
}

// Value arguments live here for the length of one call; each keeps its own block so that the
// addresses handed to the method stay put.
class ArgumentArena
{
public:
    // Returns a slot that keeps its address until the arena goes. A full block is left behind and
    // a new one added; growing the outer vector moves the inner vectors, not their buffers. No
    // destructor is run for what is placed here, and one request has to fit a single block.
    void* Allocate(size_t size)
    {
        const size_t aligned = (size + 3) & ~size_t(3);
        if (m_Blocks.empty() || m_Used + aligned > kBlockSize)
        {
            m_Blocks.emplace_back(kBlockSize);
            m_Used = 0;
        }
        void* slot = m_Blocks.back().data() + m_Used;
        m_Used += aligned;
        return slot;
    }

private:
    static constexpr size_t kBlockSize = 1024;
    std::vector<std::vector<uint32_t>> m_Blocks;
    size_t m_Used = 0;
};
} // namespace

// Both directions pick the method here and act on the result alike: 0 lets the search go on with
// the next script, -1 ends the whole call. A method without the RPC attribute is therefore an
// error and not a miss, even when another script on the object declares it properly. On 0 and -1
// `method` is null.
int32_t FindRPCMethod(Component* script, const char* name, NetworkView* view, ScriptingMethodPtr& method)
{
    method = nullptr;
    MonoBehaviour* behaviour = AsScript(script);
    if (behaviour == nullptr)
    {
        ReportRPCError("RPC call failed because the observed object is not a script.", view);
        return -1;
    }
    ScriptingClassPtr klass = behaviour->GetInstance() != nullptr ? behaviour->GetClass() : nullptr;
    ScriptingMethodPtr found = klass != nullptr ? FindScriptingMethod(klass, name, -1) : nullptr;
    if (found != nullptr)
    {
        if (ScriptingMethodHasAttribute(found, GetCoreScriptingClasses().Class(kCoreRowRPC)))
        {
            method = found;
            return 1;
        }
        ReportRPCError(FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add "
            "the RPC attribute in front of the function declaration", name, GetScriptingClassName(GetScriptingMethodClass(found))).c_str(),
            view);
        return -1;
    }
    if (klass != nullptr)
        return 0;
    ReportRPCError(FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name).c_str(), view);
    return -1;
}

// A false return can come after bits were written, because a later argument or a later script was
// the one to refuse. The stream's content counts only when this returns true.
bool PackRPCArguments(GameObject& gameObject, const char* name, NetKit::BitStream& stream, ScriptingArrayPtr arguments,
    NetworkView* view)
{
    bool found = false;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (AsScript(component) == nullptr)
            continue;
        ScriptingMethodPtr method = nullptr;
        const int32_t result = FindRPCMethod(component, name, view, method);
        if (result == 0)
            continue;
        if (result < 0)
            return false;
        // Later scripts only check that their declaration takes the same arguments.
        if (!WriteRPCArguments(*component, method, stream, arguments, view, !found))
            return false;
        found = true;
    }
    if (!found)
        ReportRPCError(FormatString("RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name,
            gameObject.GetName()).c_str(), view);
    return found;
}

// Checks and writes in one pass: each argument is written before the next is looked at, so a
// refusal at parameter 2 leaves 0 and 1 in the stream. With `write` false the same checks run and
// nothing is written.
bool WriteRPCArguments(Component&, ScriptingMethodPtr method, NetKit::BitStream& kitStream, ScriptingArrayPtr arguments,
    NetworkView* view, bool write)
{
    BitStream stream(kitStream, false);
    const char* methodName = GetScriptingMethodName(method);
    const int supplied = GetScriptingArrayLength(arguments);
    const int declared = GetScriptingMethodParameterCount(method);
    // One fewer than declared is let through for a trailing NetworkMessageInfo: with 3 declared
    // parameters, 3 or 2 arguments pass and 1 or 4 do not. Whether the missing one really is of
    // that type is settled in the loop.
    if (supplied != declared && supplied != declared - 1)
    {
        ReportRPCError(FormatString("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. "
            "Expected %d but got %zd parameters.", methodName, declared, static_cast<ptrdiff_t>(supplied)).c_str(), view);
        return false;
    }
    for (int i = 0; i < declared; ++i)
    {
        ScriptingTypePtr type = GetScriptingMethodParameterType(method, i);
        // Reached only with one argument too few, and then at the last parameter, so every
        // supplied argument has been handled by now.
        if (i == supplied)
        {
            if (IsMessageInfo(type))
                return true;
            ReportRPCError(FormatString("Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC "
                "declaration. Expected %d but got %zd parameters.", methodName, declared, static_cast<ptrdiff_t>(supplied)).c_str(), view);
            return false;
        }
        ScriptingObjectPtr argument = GetScriptingArrayElementObject(arguments, i);
        if (argument == nullptr)
        {
            ReportRPCError(FormatString("Sending RPC failed because '%s' parameter %d was null", methodName, i).c_str(), view);
            return false;
        }
        ScriptingClassPtr argumentClass = GetManagedObjectClass(argument);
        ScriptingTypePtr argumentType = GetScriptingClassType(argumentClass);
        const int kind = GetScriptingTypeKind(type);
        // Kinds must be equal, with no numeric conversion: an int given for a float parameter is
        // refused, since the receiver would read its bits as a float. The kind cannot tell one
        // struct from another, so value types must also be of the same class.
        if (GetScriptingTypeKind(argumentType) != kind ||
            (kind == kKindValueType && argumentClass != GetScriptingClassFromType(type)))
        {
            ReportRPCError(FormatString("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but "
                "got '%s'", methodName, i, TypeName(type).c_str(), TypeName(argumentType).c_str()).c_str(), view);
            return false;
        }
        // The argument's own elements must travel too: the receiver reads them as its own declaration says.
        if (!IsCarried(type) || (kind == kKindArray && ArrayElementSize(GetScriptingArrayElementClass(
            reinterpret_cast<ScriptingArrayPtr>(argument))) == 0))
        {
            ReportRPCError(FormatString("Sending RPC failed because '%s' parameter %d (%s) is not supported.", methodName, i,
                TypeName(argumentType).c_str()).c_str(), view);
            return false;
        }
        if (!write)
            continue;
        switch (kind)
        {
            case kKindBoolean:
                stream.Serialize(*static_cast<bool*>(UnboxScriptingObject(argument)));
                break;
            case kKindInt32:
                stream.Serialize(*static_cast<int32_t*>(UnboxScriptingObject(argument)));
                break;
            case kKindSingle:
                stream.Serialize(*static_cast<float*>(UnboxScriptingObject(argument)));
                break;
            case kKindString:
            {
                core::string text = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(argument));
                // Only a report: the text still goes to the stream, which carries at most 4095
                // bytes of it, and the call goes on.
                if (text.size() > kLongestRPCString)
                    ReportRPCError("Strings sent via RPC calls may not be larger than 4096 UTF8 characters", nullptr);
                stream.Serialize(text);
                break;
            }
            case kKindValueType:
            {
                void* value = UnboxScriptingObject(argument);
                switch (ClassifyValue(argumentClass))
                {
                    case kValuePlayer: stream.Serialize(*static_cast<int32_t*>(value)); break;
                    case kValueViewID: stream.Serialize(*static_cast<NetworkViewID*>(value)); break;
                    case kValueVector3: stream.Serialize(*static_cast<Vector3f*>(value)); break;
                    case kValueQuaternion: stream.Serialize(*static_cast<Quaternionf*>(value)); break;
                    default: break;
                }
                break;
            }
            case kKindArray:
            {
                ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(argument);
                const int elementSize = ArrayElementSize(GetScriptingArrayElementClass(array));
                int32_t length = GetScriptingArrayLength(array);
                // The length goes out even for an empty array, so the receiver knows where the
                // next argument starts. Three Vector3 values give the 32-bit length 3 and then 3 *
                // 12 = 36 bytes; an empty array is the length alone.
                stream.Serialize(length);
                if (length > 0)
                    stream.Serialize(GetScriptingArrayElementPtr(array, 0, elementSize), static_cast<size_t>(length) * elementSize);
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// Scripts run in component order and the first failure ends the call, be it a missing attribute,
// arguments that do not fit or an exception from the method. Scripts that ran before it have
// already had their effect, so false does not mean that nothing ran.
bool InvokeRPC(GameObject& gameObject, const char* name, NetKit::BitStream& stream, const NetKit::SystemAddress& sender,
    const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view)
{
    const uint32_t start = stream.GetReadOffset();
    bool served = false;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (AsScript(component) == nullptr)
            continue;
        ScriptingMethodPtr method = nullptr;
        const int32_t result = FindRPCMethod(component, name, view, method);
        if (result == 0)
            continue;
        if (result < 0)
            return false;
        // Each script decodes the arguments afresh from the same bits. Without the rewind the
        // second script would start reading where the first one stopped.
        stream.SetReadOffset(start);
        if (!InvokeRPCMethod(*component, method, stream, sender, viewID, timestamp, view))
            return false;
        served = true;
    }
    if (!served)
        ReportRPCError(FormatString("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
            gameObject.GetName()).c_str(), view);
    return served;
}

// Builds the pointer array the runtime's invoke takes: value types as the address of a slot in the
// arena, strings and arrays as the managed object itself. Bad input does not stop the loop; it
// clears the stream's valid flag or `supported`, and both are looked at after the last parameter.
bool InvokeRPCMethod(Component& script, ScriptingMethodPtr method, NetKit::BitStream& kitStream, const NetKit::SystemAddress& sender,
    const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view)
{
    // Reading makes managed strings and arrays: a thread the runtime does not know may not even
    // look at the method. A call that did not run is not reported as delivered.
    if (!IsCurrentThreadAttachedToScripting())
    {
        ReportRPCError("Thread is not attached to scripting runtime", nullptr);
        return false;
    }
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(script);
    const int declared = GetScriptingMethodParameterCount(method);
    std::vector<void*> arguments(static_cast<size_t>(declared > 0 ? declared : 0), nullptr);
    // Has to outlive the invoke, as `arguments` holds addresses inside it.
    ArgumentArena arena;
    BitStream stream(kitStream, true);
    bool supported = true;
    for (int i = 0; i < declared; ++i)
    {
        ScriptingTypePtr type = GetScriptingMethodParameterType(method, i);
        void*& argument = arguments[static_cast<size_t>(i)];
        switch (GetScriptingTypeKind(type))
        {
            case kKindBoolean:
            {
                bool value = false;
                stream.Serialize(value);
                // The runtime reads a managed bool as one byte.
                uint8_t* slot = static_cast<uint8_t*>(arena.Allocate(1));
                *slot = value ? 1 : 0;
                argument = slot;
                break;
            }
            case kKindInt32:
            {
                int32_t* slot = static_cast<int32_t*>(arena.Allocate(4));
                *slot = 0;
                stream.Serialize(*slot);
                argument = slot;
                break;
            }
            case kKindSingle:
            {
                float* slot = static_cast<float*>(arena.Allocate(4));
                *slot = 0.0f;
                stream.Serialize(*slot);
                argument = slot;
                break;
            }
            case kKindString:
            {
                core::string text;
                stream.Serialize(text);
                // A text that cannot be read does not clear the valid flag, so this test is about
                // earlier parameters: once one of them failed, no managed string is made, since
                // the call will be refused anyway.
                argument = stream.IsValid() ? ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size())) : nullptr;
                break;
            }
            case kKindValueType:
            {
                ScriptingClassPtr klass = GetScriptingClassFromType(type);
                switch (ClassifyValue(klass))
                {
                    case kValuePlayer:
                    {
                        int32_t* slot = static_cast<int32_t*>(arena.Allocate(4));
                        *slot = 0;
                        stream.Serialize(*slot);
                        argument = slot;
                        break;
                    }
                    case kValueViewID:
                    {
                        NetworkViewID* slot = new (arena.Allocate(sizeof(NetworkViewID))) NetworkViewID();
                        stream.Serialize(*slot);
                        argument = slot;
                        break;
                    }
                    case kValueVector3:
                    {
                        Vector3f* slot = new (arena.Allocate(sizeof(Vector3f))) Vector3f(0.0f, 0.0f, 0.0f);
                        stream.Serialize(*slot);
                        argument = slot;
                        break;
                    }
                    case kValueQuaternion:
                    {
                        Quaternionf* slot = new (arena.Allocate(sizeof(Quaternionf))) Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
                        stream.Serialize(*slot);
                        argument = slot;
                        break;
                    }
                    case kValueMessageInfo:
                    {
                        NetworkMessageInfo* info = new (arena.Allocate(sizeof(NetworkMessageInfo))) NetworkMessageInfo();
                        // Nothing is read from the stream for this parameter, which matches the
                        // sender writing nothing for it. The timestamp is divided by 1000: 2500
                        // becomes 2.5.
                        info->timestamp = static_cast<double>(timestamp) / 1000.0;
                        // Without a view the global manager is asked. A sender it has no record
                        // of, or no manager at all, gives kUndefinedPlayerIndex and does not stop
                        // the call.
                        NetworkManager* manager = view != nullptr ? view->GetManager() : GetNetworkManagerPtr();
                        const NetworkPlayerRecord* record = manager != nullptr ? manager->FindPlayer(sender) : nullptr;
                        info->sender = record != nullptr ? record->playerID : kUndefinedPlayerIndex;
                        info->viewID = viewID;
                        argument = info;
                        break;
                    }
                    default:
                        supported = false;
                        break;
                }
                break;
            }
            case kKindArray:
            {
                ScriptingClassPtr element = DeclaredElementClass(type);
                const int elementSize = ArrayElementSize(element);
                // Covers arrays of higher rank as well as elements that do not travel. Nothing is
                // read for them, so later parameters are decoded out of step, but `supported`
                // keeps the method from running with them.
                if (elementSize == 0)
                {
                    supported = false;
                    break;
                }
                int32_t length = 0;
                const bool wasValid = stream.IsValid();
                stream.Serialize(length);
                // The length comes from the network: it must fit the bits that remain before an
                // array is made for it.
                if (!wasValid || !stream.IsValid() || length < 0 ||
                    static_cast<uint64_t>(length) * static_cast<uint64_t>(elementSize) > kitStream.GetNumberOfUnreadBits() / 8)
                {
                    // With 100 unread bytes, a length of 25 passes for int elements (25 * 4 = 100)
                    // and 26 is refused. The product is taken in 64 bits, so a huge length cannot
                    // wrap round to a small one, and a negative length is caught before it is
                    // converted to unsigned.
                    supported = false;
                    break;
                }
                ScriptingArrayPtr array = NewScriptingArray(element, elementSize, static_cast<uint32_t>(length));
                if (length > 0)
                    stream.Serialize(GetScriptingArrayElementPtr(array, 0, elementSize), static_cast<size_t>(length) * elementSize);
                argument = array;
                break;
            }
            default:
                supported = false;
                break;
        }
    }

    // The gate between decoding and running: slots of failed reads hold defaults such as 0, and
    // without this test the method would run with them.
    if (!stream.IsValid() || !supported)
    {
        ReportRPCError(FormatString("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. "
            "'%s' of '%s'.", GetScriptingMethodName(method), GetScriptingClassName(GetScriptingMethodClass(method))).c_str(), view);
        return false;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr returned = InvokeScriptingMethod(method, behaviour.GetInstance(), arguments.data(), &exception);
    // An exception counts as a failed call, so InvokeRPC does not go on to the next script.
    if (exception != nullptr)
    {
        LogManagedException(exception, behaviour.GetInstanceID(), nullptr, false);
        return false;
    }
    if (returned != nullptr)
    {
        ScriptingClassPtr enumerator = GetCommonScriptingClasses().iEnumerator;
        ScriptingTypePtr returnType = GetScriptingMethodReturnType(method);
        // The declared return type has to be exactly IEnumerator for the result to be started as a
        // coroutine; with any other declaration the result is dropped, even if the object is an
        // enumerator.
        if (enumerator != nullptr && returnType != nullptr && GetScriptingClassFromType(returnType) == enumerator)
            StartCoroutineChecked(behaviour, returned);
    }
    return true;
}
