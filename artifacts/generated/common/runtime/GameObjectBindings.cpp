// The internal calls of the GameObject family.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"

#include "GameObjectBindings.gen.h"
