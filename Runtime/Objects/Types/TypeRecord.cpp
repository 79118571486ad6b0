#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// Serves only as the attribute kind's identity: never registered, never numbered.
constinit const TypeRecord g_NoReferenceSweepAttributeKind = {nullptr, nullptr, "NoReferenceSweepAttribute", "", -1, -1,
    kUndefinedRuntimeTypeIndex, 0, false, false, false, false, nullptr, 0};
} // namespace

const TypeRecord& GetNoReferenceSweepAttributeKind()
{
    return g_NoReferenceSweepAttributeKind;
}
