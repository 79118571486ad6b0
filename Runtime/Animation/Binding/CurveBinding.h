#pragma once
// Binding one curve of the legacy path below an animated root: Transform and GameObject properties
// by name or through the target's type tree, Material curves as properties of the GameObject's
// Renderer, every other class through the animation binding registry. Nothing is logged: a curve
// that names nothing stays unbound. Main thread.
#include <cstdint>

#include "Runtime/Animation/Binding/BoundCurve.h"

class Object;
class Transform;
class TypeTreeCache;
struct TypeRecord;

/// Binds `curve` below `root` into `out`; false (and `out` untouched when the path names nothing)
/// on failure.
bool BindCurve(TypeTreeCache& cache, const CurveID& curve, LegacyBoundCurve& out, Transform& root);

/// Binds `curve` on the transform its path named (the root for an empty path); `out` is untouched
/// on failure.
bool BindCurveOnTransform(TypeTreeCache& cache, const CurveID& curve, Transform& transform, LegacyBoundCurve& out);

/// Resolves `attribute` on an already found `target` as class `type` would: the transform and
/// active-state names, the material grammar, else the target's type tree.
bool ResolveCurveAttribute(TypeTreeCache& cache, const TypeRecord& type, Object& target, const char* attribute,
    void*& targetAddress, uint32_t& kind);

/// The material grammar: "[slot].name", "name", and the suffixes of one component. False (both
/// outputs untouched) for "[" without "."; false with kind 0 for a suffix outside the grammar.
bool ParseMaterialAttribute(const char* attribute, void*& targetAddress, uint32_t& kind);
