#pragma once
// The converters the engine registers for its primitive types, so that data stored with another
// integer width, signedness or floating-point width, or a class ID where a class now keeps a
// reference to its type record, still loads.

/// Registers the 79 built-in pairs with RegisterTypeConverter. Main thread, start-up (the
/// stored-object manager's creation).
void RegisterBuiltinTypeConverters();
