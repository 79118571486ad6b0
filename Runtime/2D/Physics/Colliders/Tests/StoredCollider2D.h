#pragma once
// The stored forms of the box, circle, edge, capsule, polygon and composite colliders and of the
// 2D material spelled field by field, so tests and the fuzz targets' seeds can store what the
// classes never write themselves: version 1 with the offset under "m_Center", the polygon's paths
// under the old name "m_Poly", integer paths of any size, and values out of range or not finite.
#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Colliders/SpriteTilingPropertyTransfer.h"
#include "Runtime/2D/Physics/Tests/StoredPhysics2DSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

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

/// "Polygon2D": "m_Paths", paths of points.
struct StoredPolygon2D
{
    std::vector<std::vector<Vector2f>> paths;

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(paths, "m_Paths");
    }
};

/// `oldName` stores the paths as "m_Poly".
struct StoredPolygonCollider2D : StoredCollider2DBase
{
    SpriteTilingProperty tiling;
    bool autoTiling = false;
    StoredPolygon2D points;
    bool oldName = false;

    static const char* GetTypeString() { return "PolygonCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(tiling, "m_SpriteTilingProperty");
        transfer.Transfer(autoTiling, "m_AutoTiling");
        transfer.Align();
        transfer.Transfer(points, oldName ? "m_Poly" : "m_Points");
    }
};

/// "IntPoint": "X", "Y" (SInt64).
struct StoredIntPoint
{
    int64_t x = 0;
    int64_t y = 0;

    static const char* GetTypeString() { return "IntPoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "X");
        transfer.Transfer(y, "Y");
    }
};

/// A "PPtr<Collider2D>" as stored: a file and a path ID.
struct StoredCollider2DReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return "PPtr<Collider2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

/// "SubCollider": the contributor and its integer paths.
struct StoredSubCollider
{
    StoredCollider2DReference collider;
    std::vector<std::vector<StoredIntPoint>> paths;

    static const char* GetTypeString() { return "SubCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(collider, "m_Collider");
        transfer.Transfer(paths, "m_ColliderPaths");
    }
};

struct StoredCompositeCollider2D : StoredCollider2DBase
{
    int32_t geometryType = 0;
    int32_t generationType = 0;
    float edgeRadius = 0.0f;
    std::vector<StoredSubCollider> colliderPaths;
    StoredPolygon2D compositePaths;
    float vertexDistance = 0.0005f;

    static const char* GetTypeString() { return "CompositeCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(geometryType, "m_GeometryType");
        transfer.Transfer(generationType, "m_GenerationType");
        transfer.Transfer(edgeRadius, "m_EdgeRadius");
        transfer.Transfer(colliderPaths, "m_ColliderPaths");
        transfer.Transfer(compositePaths, "m_CompositePaths");
        transfer.Transfer(vertexDistance, "m_VertexDistance");
    }
};

/// A collider's stored form with the behaviour's enabled flag before it, as every stored collider
/// carries it (the forms above spell the collider's own fields only).
template<class Stored>
struct EnabledStoredCollider : Stored
{
    static const char* GetTypeString() { return Stored::GetTypeString(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        Stored::Transfer(transfer);
    }
};
