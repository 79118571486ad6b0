#pragma once
// The stored forms of the box, circle, edge and capsule colliders and of the 2D material spelled
// field by field, so tests and the fuzz target's seeds can store what the classes never write
// themselves: version 1 with the offset under "m_Center", and values out of range or not finite.
#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Colliders/SpriteTilingPropertyTransfer.h"
#include "Runtime/2D/Physics/Tests/StoredPhysics2DSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

/// The Collider2D fields, then the subclass's; `version` 1 stores the offset as "m_Center".
struct StoredCollider2DBase
{
    int32_t version = 2;
    float density = 1.0f;
    StoredMaterial2DReference material;
    bool isTrigger = false;
    bool usedByEffector = false;
    bool usedByComposite = false;
    Vector2f offset = Vector2f(0.0f, 0.0f);

    template<class TransferFunction>
    void TransferBase(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(usedByEffector, "m_UsedByEffector");
        transfer.Transfer(usedByComposite, "m_UsedByComposite");
        transfer.Align();
        transfer.Transfer(offset, version <= 1 ? "m_Center" : "m_Offset");
    }
};

struct StoredBoxCollider2D : StoredCollider2DBase
{
    SpriteTilingProperty tiling;
    bool autoTiling = false;
    Vector2f size = Vector2f(1.0f, 1.0f);
    float edgeRadius = 0.0f;

    static const char* GetTypeString() { return "BoxCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(tiling, "m_SpriteTilingProperty");
        transfer.Transfer(autoTiling, "m_AutoTiling");
        transfer.Align();
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(edgeRadius, "m_EdgeRadius");
    }
};

struct StoredCircleCollider2D : StoredCollider2DBase
{
    float radius = 0.5f;

    static const char* GetTypeString() { return "CircleCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(radius, "m_Radius");
    }
};

struct StoredEdgeCollider2D : StoredCollider2DBase
{
    float edgeRadius = 0.0f;
    std::vector<Vector2f> points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};

    static const char* GetTypeString() { return "EdgeCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(edgeRadius, "m_EdgeRadius");
        transfer.Transfer(points, "m_Points");
        transfer.Align();
    }
};

struct StoredCapsuleCollider2D : StoredCollider2DBase
{
    Vector2f size = Vector2f(0.5f, 1.0f);
    int32_t direction = 0;

    static const char* GetTypeString() { return "CapsuleCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(direction, "m_Direction");
    }
};

struct StoredPhysicsMaterial2D
{
    core::string name = "material";
    float friction = 0.4f;
    float bounciness = 0.0f;

    static const char* GetTypeString() { return "PhysicsMaterial2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(friction, "friction");
        transfer.Transfer(bounciness, "bounciness");
    }
};
