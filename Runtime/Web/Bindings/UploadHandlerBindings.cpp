// The internal calls of the upload handlers: creating and destroying the raw handler behind its
// wrapper, and reading its payload, content type and progress.
#include <cstring>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Bindings/UploadHandlerBindings.h"
#include "Runtime/Web/Bindings/WebHandlerBinding.h"
#include "Runtime/Web/Handlers/UploadHandlerRaw.h"

namespace
{
constexpr const char* kUploadHandlerDestroyed = "UploadHandlerRaw has already been destroyed";

// The wrapper's field holds the handler as its UploadHandler base, so it is read back as that type
// first and only then cast down to UploadHandlerRaw. A null wrapper, or one emptied by
// InternalDestroy, yields no handler and raises; the dereference below counts on that raise not
// returning.
UploadHandlerRaw& RawOrRaise(ScriptingObjectPtr self)
{
    UploadHandler* handler = HandlerOfWrapper<UploadHandler>(self);
    if (handler == nullptr)
        RaiseNullReferenceExceptionMessage("%s", kUploadHandlerDestroyed);
    return static_cast<UploadHandlerRaw&>(*handler);
}

void UploadHandler_InternalCreateRaw(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    // Null and empty differ: a null array makes a handler without payload (length 0, null
    // pointer), while an array of length 0 raises before anything is allocated.
    if (data != nullptr && GetScriptingArrayLength(data) < 1)
        RaiseArgumentException("Cannot create a data handler without payload data");
    const int length = data != nullptr ? GetScriptingArrayLength(data) : 0;
    UploadHandlerRaw* handler = UploadHandlerRaw::Create(length != 0 ? GetScriptingArrayElementPtr(data, 0, 1) : nullptr,
        static_cast<uint64_t>(length));
    if (handler == nullptr)
        RaiseInvalidOperationException("Out of memory");
    // Bound as the UploadHandler base because RawOrRaise and the destroy call read the field back
    // as that type. The wrapper's reference is dropped by UploadHandler_InternalDestroy.
    BindHandlerToWrapper<UploadHandler>(*handler, self);
}

void UploadHandler_InternalDestroy(ScriptingObjectPtr self)
{
    DestroyHandlerOfWrapper<UploadHandler>(self);
}

ScriptingStringPtr UploadHandlerRaw_InternalGetContentType(ScriptingObjectPtr self)
{
    const core::string& type = RawOrRaise(self).GetContentType();
    return ScriptingStringFromUTF8Length(type.c_str(), static_cast<uint32_t>(type.size()));
}

void UploadHandlerRaw_InternalSetContentType(ScriptingObjectPtr self, ScriptingStringPtr contentType)
{
    UploadHandlerRaw& handler = RawOrRaise(self);
    // A null content type reaches the handler as an empty string, not as a null pointer.
    const core::string text = contentType != nullptr ? ScriptingStringToUTF8(contentType) : core::string();
    handler.SetContentType(text.c_str());
}

ScriptingArrayPtr UploadHandlerRaw_InternalGetData(ScriptingObjectPtr self)
{
    const UploadHandlerRaw& handler = RawOrRaise(self);
    // The script gets a fresh copy, so writing to the array does not change the handler's payload.
    return NewManagedByteArray(handler.GetData(), handler.GetRemainingLength());
}

float UploadHandlerRaw_InternalGetProgress(ScriptingObjectPtr self)
{
    return RawOrRaise(self).GetProgress();
}
} // namespace

ScriptingArrayPtr NewManagedByteArray(const uint8_t* bytes, uint64_t length)
{
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().byte, 1, static_cast<uint32_t>(length));
    // An empty array has no element 0, so its address is asked for only when there are bytes to
    // copy.
    if (length != 0 && bytes != nullptr)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, 1), bytes, static_cast<size_t>(length));
    return array;
}

#include "UploadHandlerBindings.gen.h"
