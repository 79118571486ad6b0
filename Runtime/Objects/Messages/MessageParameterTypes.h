#pragma once
// The type records that the engine's message declarations name as parameter types: classes of the
// class catalogue and the object model's message parameter types, by persistent class ID. Both
// kinds of record exist for the whole run, from before main, so declarations made during static
// initialisation may keep their addresses.
#include "Runtime/Objects/Types/TypeRecord.h"

/// Catalogue classes that messages pass as parameters.
enum MessageParameterClassID : PersistentTypeID
{
    kGameObjectClassID = 1,
    kComponentClassID = 2,
    kMeshClassID = 43,
    kCollider2DClassID = 53,
    kColliderClassID = 56,
    kCompositeCollider2DClassID = 66,
    kJoint2DClassID = 230,
};

/// Message parameter types that messages pass.
enum MessageParameterTypeID : PersistentTypeID
{
    kIntParameterID = 100000,
    kBoolParameterID = 100001,
    kFloatParameterID = 100002,
    kCollisionParameterID = 100004,
    kVector3fParameterID = 100005,
    kRootMotionDataParameterID = 100006,
    kCollision2DParameterID = 100007,
    kPolygon2DParameterID = 100010,
};

/// The catalogue's record of a class; null when the catalogue has no such class.
const TypeRecord* MessageParameterClass(MessageParameterClassID id);
/// The record of a message parameter type.
const TypeRecord* MessageParameterType(MessageParameterTypeID id);
