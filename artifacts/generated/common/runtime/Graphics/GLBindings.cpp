// The GL family's internal calls.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"

namespace
{
} // namespace

#include "GLBindings.gen.h"
