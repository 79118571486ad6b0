#pragma once
// The accessor shapes most 2D component members take: the getter reads the component, the setter
// hands the value to the component's own setter, which validates it; the bindings add no checks.
// A receiver without a native object raises the null-reference exception before anything else.
// Bools travel as bytes, enumerations as 32-bit integers, struct values by pointer.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"

#define QUELT_COMPONENT2D_GETTER(Class, name, Type, Getter)                                                          \
    Type Class##_get_##name(ScriptingObjectPtr self) { return Type(NativeOrRaise<Class>(self).Getter()); }

#define QUELT_COMPONENT2D_PROPERTY(Class, name, Type, Getter, Setter)                                                \
    QUELT_COMPONENT2D_GETTER(Class, name, Type, Getter)                                                              \
    void Class##_set_##name(ScriptingObjectPtr self, Type value) { NativeOrRaise<Class>(self).Setter(value); }

#define QUELT_COMPONENT2D_BOOL_PROPERTY(Class, name, Getter, Setter)                                                 \
    QUELT_COMPONENT2D_GETTER(Class, name, bool, Getter)                                                              \
    void Class##_set_##name(ScriptingObjectPtr self, uint8_t value) { NativeOrRaise<Class>(self).Setter(value != 0); }

#define QUELT_COMPONENT2D_VALUE_GETTER(Class, name, Type, Getter)                                                    \
    void Class##_INTERNAL_get_##name(ScriptingObjectPtr self, Type* value) { *value = NativeOrRaise<Class>(self).Getter(); }

#define QUELT_COMPONENT2D_VALUE_PROPERTY(Class, name, Type, Getter, Setter)                                          \
    QUELT_COMPONENT2D_VALUE_GETTER(Class, name, Type, Getter)                                                        \
    void Class##_INTERNAL_set_##name(ScriptingObjectPtr self, const Type* value)                                     \
    {                                                                                                                \
        Class& component = NativeOrRaise<Class>(self);                                                               \
        component.Setter(*value);                                                                                    \
    }
