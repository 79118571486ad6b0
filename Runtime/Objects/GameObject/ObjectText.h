#pragma once
// The text forms of an object that scripts and error messages show: "Crate (QueltEngine.BoxCollider)"
// and the hierarchy path "Level/Props/Crate". Main thread.
#include "Runtime/Memory/Containers/String.h"

class Object;

/// "null" for a null object; otherwise the name and, in parentheses, the script's
/// namespace-qualified class name for an object of exactly the script component class, else
/// "QueltEngine." and the class name. Memory label "String".
core::string ObjectToString(const Object* object);
/// The names of the GameObjects from the root of the object's hierarchy down to the object's
/// GameObject (a GameObject, or a component's), joined by "/"; empty for any other object, a
/// null one, or a GameObject without Transform.
core::string GetHierarchyPath(const Object* object);
/// "Scene hierarchy path \"<path>\"" for a non-empty path; empty otherwise.
core::string GetHierarchyPathMessage(const Object* object);
