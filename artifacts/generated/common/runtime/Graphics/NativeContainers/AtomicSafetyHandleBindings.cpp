// The internal calls of the managed AtomicSafetyHandle: a value struct {version node, version}
// laid out as the engine's handle, passed by pointer. Static calls without a receiver; they touch
// no engine object. A failed check raises InvalidOperationException through the raiser the
// scripting layer installs.
#include <type_traits>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"

namespace
{
// The managed struct: IntPtr versionNode, then int version (16 bytes with its padding).
static_assert(sizeof(AtomicSafetyHandle) == 16 && offsetof(AtomicSafetyHandle, version) == 8 &&
                  std::is_trivially_copyable_v<AtomicSafetyHandle>,
    "the engine's handle is laid out as the managed one");

void AtomicSafetyHandle_Create_Injected(AtomicSafetyHandle* result)
{
    *result = AtomicSafetyHandle::Create();
}

void AtomicSafetyHandle_Release_Injected(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::Release(*handle);
}

void AtomicSafetyHandle_PrepareUndisposable(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::PrepareUndisposable(*handle);
}

void AtomicSafetyHandle_UseSecondaryVersion(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::UseSecondaryVersion(*handle);
}

void AtomicSafetyHandle_BumpSecondaryVersion(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::BumpSecondaryVersion(*handle);
}

void AtomicSafetyHandle_EnforceAllBufferJobsHaveCompletedAndRelease_Injected(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease(*handle);
}

void AtomicSafetyHandle_CheckReadAndThrowNoEarlyOut_Injected(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(*handle);
}

void AtomicSafetyHandle_CheckWriteAndThrowNoEarlyOut_Injected(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(*handle);
}

void AtomicSafetyHandle_CheckDeallocateAndThrow_Injected(AtomicSafetyHandle* handle)
{
    AtomicSafetyHandle::CheckDeallocateAndThrow(*handle);
}
} // namespace

#include "AtomicSafetyHandleBindings.gen.h"
