#pragma once
// Equality and copying of objects by their serialized state: two objects are equal when their
// binary object-copy forms are identical, and a copy writes one object's form and reads it into
// another of the same class (for script components, only when both scripts declare the same
// fields). Any thread that may touch both objects; a copy runs the destination's
// CheckConsistency and ApplyLoadedState (mode 0), so for most classes that is the main thread.
class Object;

/// True when both objects serialize to identical bytes.
bool ObjectsSerializeEqual(Object& a, Object& b);
/// The destination takes the source's serialized state, then is checked for consistency and has
/// its loaded state applied. Objects of different classes (or script components of different
/// layouts) are not copied: "Source and Destination Types do not match" is reported.
void CopySerializedData(Object& source, Object& destination);
/// CopySerializedData unless the two objects already serialize equal.
void CopySerializedDataIfDifferent(Object& source, Object& destination);
