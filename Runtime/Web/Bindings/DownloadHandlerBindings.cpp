// The internal calls of the download handlers: creating each kind behind its wrapper (the script
// handler with its bridge to the wrapper's managed methods), destroying it, and reading what it
// holds. A raise comes after the call's engine strings are gone (a raise does not return).
#include <cstring>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Bindings/DownloadHandlerBindings.h"
#include "Runtime/Web/Bindings/ManagedDownloadReceiver.h"
#include "Runtime/Web/Bindings/WebHandlerBinding.h"
#include "Runtime/Web/Handlers/DownloadHandlerAssetBundle.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/DownloadHandlerScript.h"
#include "Runtime/Web/Handlers/DownloadHandlerVFS.h"

namespace
{
template<class Handler>
Handler& HandlerOrRaise(ScriptingObjectPtr self, const char* destroyedText)
{
    // The wrapper holds the handler as its base; the managed class made the kind it names.
    DownloadHandler* handler = HandlerOfWrapper<DownloadHandler>(self);
    if (handler == nullptr)
        RaiseNullReferenceExceptionMessage("%s", destroyedText);
    return static_cast<Handler&>(*handler);
}

void BindOrRaiseOutOfMemory(DownloadHandler* handler, ScriptingObjectPtr self)
{
    if (handler == nullptr)
        RaiseInvalidOperationException("Out of memory");
    BindHandlerToWrapper<DownloadHandler>(*handler, self);
}

core::string HandlerArgumentText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

void DownloadHandler_InternalCreateBuffer(ScriptingObjectPtr self)
{
    BindOrRaiseOutOfMemory(DownloadHandlerBuffer::Create(), self);
}

void DownloadHandler_InternalCreateScript(ScriptingObjectPtr self)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    BindOrRaiseOutOfMemory(handler, self);
    handler->Bind(ManagedDownloadReceiver::Create(self));
}

void DownloadHandler_InternalCreateAssetBundle(ScriptingObjectPtr self, ScriptingStringPtr url, uint32_t crc)
{
    DownloadHandlerAssetBundle* handler = nullptr;
    {
        const core::string text = HandlerArgumentText(url);
        handler = DownloadHandlerAssetBundle::Create(text.c_str(), crc);
    }
    BindOrRaiseOutOfMemory(handler, self);
}

void DownloadHandler_INTERNAL_CALL_InternalCreateAssetBundleCached(ScriptingObjectPtr self, ScriptingStringPtr url,
    ScriptingStringPtr name, const Hash128* hash, uint32_t crc)
{
    RaiseNullReferenceIfNull(hash);
    DownloadHandlerAssetBundle* handler = nullptr;
    {
        const core::string urlText = HandlerArgumentText(url);
        const core::string nameText = HandlerArgumentText(name);
        handler = DownloadHandlerAssetBundle::CreateCached(urlText.c_str(), nameText.c_str(), *hash, crc);
    }
    BindOrRaiseOutOfMemory(handler, self);
}

void DownloadHandler_InternalCreateVFS(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    DownloadHandlerVFS* handler = nullptr;
    ScriptingExceptionPtr refusal = nullptr;
    {
        const core::string text = HandlerArgumentText(path);
        handler = DownloadHandlerVFS::Create(text.c_str());
        if (handler == nullptr)
            refusal = CreateArgumentException("Failed to create file %s", text.c_str());
    }
    if (refusal != nullptr)
        RaiseScriptingExceptionObject(refusal);
    BindHandlerToWrapper<DownloadHandler>(*handler, self);
}

void DownloadHandler_InternalDestroy(ScriptingObjectPtr self)
{
    DestroyHandlerOfWrapper<DownloadHandler>(self);
}

bool DownloadHandler_get_isDone(ScriptingObjectPtr self)
{
    return HandlerOrRaise<DownloadHandler>(self, "DownloadHandler has already been destroyed").IsDone();
}

ScriptingStringPtr DownloadHandler_GetContentType(ScriptingObjectPtr self)
{
    const core::string& type = HandlerOrRaise<DownloadHandler>(self, "DownloadHandler has already been destroyed").GetContentType();
    return ScriptingStringFromUTF8Length(type.c_str(), static_cast<uint32_t>(type.size()));
}

ScriptingArrayPtr DownloadHandlerBuffer_InternalGetData(ScriptingObjectPtr self)
{
    const DownloadHandler& handler = HandlerOrRaise<DownloadHandler>(self, "DownloadHandlerBuffer has already been destroyed");
    return NewManagedByteArray(handler.GetData(), handler.GetData() != nullptr ? handler.GetDataLength() : 0);
}

void DownloadHandlerScript_InternalSetPreallocatedBuffer(ScriptingObjectPtr self, ScriptingArrayPtr buffer)
{
    DownloadHandlerScript& handler = HandlerOrRaise<DownloadHandlerScript>(self, "DownloadHandlerScript has already been destroyed");
    if (ScriptDownloadReceiver* receiver = handler.GetReceiver())
        static_cast<ManagedDownloadReceiver*>(receiver)->SetPreallocatedBuffer(buffer);
}

ScriptingObjectPtr DownloadHandlerAssetBundle_get_assetBundle(ScriptingObjectPtr self)
{
    DownloadHandlerAssetBundle& handler =
        HandlerOrRaise<DownloadHandlerAssetBundle>(self, "DownloadHandlerAssetBundle has already been destroyed");
    AssetBundle* bundle = handler.GetAssetBundle();
    return bundle != nullptr ? GetOrCreateManagedWrapper(bundle) : nullptr;
}

bool DownloadHandlerFile_get_removeFileOnAbort(ScriptingObjectPtr self)
{
    return HandlerOrRaise<DownloadHandlerVFS>(self, "DownloadHandlerVFS has already been destroyed").GetRemoveFileOnAbort();
}

void DownloadHandlerFile_set_removeFileOnAbort(ScriptingObjectPtr self, bool remove)
{
    HandlerOrRaise<DownloadHandlerVFS>(self, "DownloadHandlerVFS has already been destroyed").SetRemoveFileOnAbort(remove);
}
} // namespace

#include "DownloadHandlerBindings.gen.h"
