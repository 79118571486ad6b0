#pragma once
// The bridge from a script download handler to the managed object it is bound to: the handler's
// pump hands it the ring's bytes on the main thread, and it calls the object's overrides of
// "ReceiveData", "ReceiveContentLength", "CompleteContent" and "GetProgress" (each looked up once
// at binding; a method the object's class lacks is skipped). A preallocated managed byte array,
// when set, receives every chunk; otherwise each chunk gets a fresh array of its size. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Web/Handlers/DownloadHandlerScript.h"

class ManagedDownloadReceiver final : public ScriptDownloadReceiver
{
public:
    /// A new receiver (label "WebRequest") for the managed object, with its methods cached.
    static ManagedDownloadReceiver* Create(ScriptingObjectPtr object);
    /// Releases the preallocated array and frees the receiver (the handler's unbinding does it).
    static void Destroy(ManagedDownloadReceiver* receiver);

    bool ReceiveContentLength(uint32_t length) override;
    bool ReceiveData(const uint8_t* data, uint32_t length) override;
    void CompleteContent() override;
    float GetProgress() override;
    uint32_t GetChunkLimit() const override { return m_PreallocatedLength; }
    /// The handler let go: the receiver destroys itself.
    void OnUnbound() override { Destroy(this); }

    /// Keeps a strong handle to the array (null releases the previous one).
    void SetPreallocatedBuffer(ScriptingArrayPtr buffer);

private:
    explicit ManagedDownloadReceiver(ScriptingObjectPtr object);
    ~ManagedDownloadReceiver();

    ScriptingObjectPtr m_Object;
    ScriptingMethodPtr m_ReceiveData = nullptr;
    ScriptingMethodPtr m_GetProgress = nullptr;
    ScriptingMethodPtr m_CompleteContent = nullptr;
    ScriptingMethodPtr m_ReceiveContentLength = nullptr;
    ScriptingGCHandleRecord m_Preallocated;
    uint32_t m_PreallocatedLength = 0;
};
