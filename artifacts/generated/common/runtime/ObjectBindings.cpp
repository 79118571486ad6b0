// The internal calls of the Object family.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"

#include "ObjectBindings.gen.h"
