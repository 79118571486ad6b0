// The collider family: each kind's values set here and found again by the scene queries, a
// collider's own raycast, bounds and attached body, the material read as the collider's own copy,
// the contact offset's refusal and its loss on a disabled collider, the mesh collider's
// corrections, and a destroyed collider raising for its members.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ColliderChecks : CheckGroup
{
    public override string Name { get { return "Collider"; } }

    public override void Run()
    {
        CheckKinds();
        CheckOwnQueries();
        CheckMaterials();
        CheckContactOffset();
        CheckMeshCollider();
        CheckDestroyed();
    }

    static void CheckKinds()
    {
        GameObject boxHolder = new GameObject("SizedBox");
        boxHolder.transform.position = new Vector3(300f, 0f, 0f);
        BoxCollider box = boxHolder.AddComponent<BoxCollider>();
        box.size = new Vector3(4f, 1f, 1f);
        box.center = new Vector3(0f, 2f, 0f);
        Check.Equal(new Vector3(4f, 1f, 1f), box.size, "the box's size");
        Check.Equal(new Vector3(0f, 2f, 0f), box.center, "the box's centre");
        Physics.SyncTransforms();
        Check.True(Physics.CheckSphere(new Vector3(301.8f, 2f, 0f), 0.1f), "the scene's box has the new size and centre");
        Check.True(!Physics.CheckSphere(new Vector3(300f, 0f, 0f), 0.1f), "nothing left where the old box was");

        GameObject sphereHolder = new GameObject("SizedSphere");
        sphereHolder.transform.position = new Vector3(310f, 0f, 0f);
        SphereCollider sphere = sphereHolder.AddComponent<SphereCollider>();
        sphere.radius = 2f;
        sphere.center = new Vector3(0f, 0f, 1f);
        Check.Equal(2f, sphere.radius, "the sphere's radius");
        Check.Equal(new Vector3(0f, 0f, 1f), sphere.center, "the sphere's centre");
        Physics.SyncTransforms();
        Check.True(Physics.CheckSphere(new Vector3(310f, 0f, 2.8f), 0.1f), "the scene's sphere has the new radius and centre");

        GameObject capsuleHolder = new GameObject("SizedCapsule");
        capsuleHolder.transform.position = new Vector3(320f, 0f, 0f);
        CapsuleCollider capsule = capsuleHolder.AddComponent<CapsuleCollider>();
        capsule.radius = 0.25f;
        capsule.height = 4f;
        capsule.direction = 0;
        capsule.center = new Vector3(0f, 1f, 0f);
        Check.True(capsule.radius == 0.25f && capsule.height == 4f && capsule.direction == 0, "the capsule's size and axis");
        Check.Equal(new Vector3(0f, 1f, 0f), capsule.center, "the capsule's centre");
        Physics.SyncTransforms();
        Check.True(Physics.CheckSphere(new Vector3(321.7f, 1f, 0f), 0.05f), "the scene's capsule lies along x");
        Check.True(!Physics.CheckSphere(new Vector3(320f, 2.5f, 0f), 0.05f), "and no longer along y");

        Object.DestroyImmediate(boxHolder);
        Object.DestroyImmediate(sphereHolder);
        Object.DestroyImmediate(capsuleHolder);
    }

    static void CheckOwnQueries()
    {
        GameObject near = new GameObject("OwnNear");
        near.transform.position = new Vector3(0f, 40f, 5f);
        BoxCollider nearBox = near.AddComponent<BoxCollider>();
        GameObject far = new GameObject("OwnFar");
        far.transform.position = new Vector3(0f, 40f, 8f);
        BoxCollider farBox = far.AddComponent<BoxCollider>();
        Physics.SyncTransforms();

        RaycastHit hit;
        Ray ray = new Ray(new Vector3(0f, 40f, 0f), Vector3.forward);
        Check.True(farBox.Raycast(ray, out hit, 100f), "the far box's own raycast passes the near one");
        Check.True(hit.collider == farBox && Math.Abs(hit.distance - 7.5f) < 1e-4f, "the far box's hit: " + hit.distance);
        Check.True(!nearBox.Raycast(ray, out hit, 4f) && hit.collider == null, "short of the near box, no collider");

        Bounds bounds = nearBox.bounds;
        Check.True(Math.Abs(bounds.center.z - 5f) < 1e-4f && Math.Abs(bounds.extents.x - 0.5f) < 1e-3f, "the bounds: " + bounds.center);
        Check.True(Math.Abs(nearBox.ClosestPointOnBounds(new Vector3(0f, 40f, 0f)).z - 4.5f) < 1e-3f, "the closest point on the bounds");
        Check.True(Math.Abs(nearBox.ClosestPoint(new Vector3(0f, 40f, 0f)).z - 4.5f) < 1e-4f, "the closest point on the box");
        Check.Equal(null, nearBox.attachedRigidbody, "a static collider's body");
        Rigidbody body = far.AddComponent<Rigidbody>();
        Check.Equal(body, farBox.attachedRigidbody, "the body that holds the box");

        Check.True(nearBox.enabled && !nearBox.isTrigger, "a new box is enabled and solid");
        nearBox.isTrigger = true;
        bool hitTriggers = Physics.queriesHitTriggers;
        Physics.queriesHitTriggers = false;
        Check.True(!Physics.Raycast(ray.origin, ray.direction, 6f), "a trigger box is passed by queries that skip triggers");
        Physics.queriesHitTriggers = true;
        Check.True(Physics.Raycast(ray.origin, ray.direction, 6f), "and met by queries that hit them");
        Physics.queriesHitTriggers = hitTriggers;
        nearBox.isTrigger = false;
        Check.True(Physics.Raycast(ray.origin, ray.direction, 6f), "a solid box is met again");
        nearBox.enabled = false;
        Check.True(!nearBox.enabled && !Physics.Raycast(ray.origin, ray.direction, 6f), "a disabled box is gone from the scene");
        Object.DestroyImmediate(near);
        Object.DestroyImmediate(far);
    }

    static void CheckMaterials()
    {
        PhysicMaterial metal = new PhysicMaterial("Metal");
        metal.bounciness = 0.25f;
        GameObject first = new GameObject("MaterialFirst");
        BoxCollider firstBox = first.AddComponent<BoxCollider>();
        GameObject second = new GameObject("MaterialSecond");
        BoxCollider secondBox = second.AddComponent<BoxCollider>();
        firstBox.sharedMaterial = metal;
        secondBox.sharedMaterial = metal;
        Check.Equal(metal, firstBox.sharedMaterial, "the shared material");

        PhysicMaterial own = firstBox.material;
        Check.True(own != null && own != metal, "reading the material gives a copy");
        Check.Equal("Metal (Instance)", own.name, "the copy's name");
        Check.Equal(0.25f, own.bounciness, "the copy's bounciness");
        Check.Equal(own, firstBox.sharedMaterial, "the copy is the collider's material");
        Check.Equal(own, firstBox.material, "a second read gives the same copy");
        Check.Equal(metal, secondBox.sharedMaterial, "the other collider keeps the shared material");
        secondBox.material = null;
        Check.Equal(null, secondBox.sharedMaterial, "material = null clears it");
        Check.Equal("Default (Instance)", secondBox.material.name, "without a material the copy is of the defaults");

        Object.DestroyImmediate(first);
        Object.DestroyImmediate(second);
        Object.DestroyImmediate(own);
        Object.DestroyImmediate(metal);
    }

    static void CheckContactOffset()
    {
        GameObject holder = new GameObject("Offset");
        BoxCollider box = holder.AddComponent<BoxCollider>();
        box.contactOffset = 0.07f;
        Check.True(Math.Abs(box.contactOffset - 0.07f) < 1e-6f, "the contact offset set");
        box.contactOffset = 0f;
        Check.True(Math.Abs(box.contactOffset - 0.07f) < 1e-6f, "a contact offset of 0 is refused (logged)");
        box.enabled = false;
        box.contactOffset = 0.2f;
        Check.True(Math.Abs(box.contactOffset - 0.07f) < 1e-6f, "a contact offset set while disabled is lost");
        Object.DestroyImmediate(holder);
    }

    static void CheckMeshCollider()
    {
        GameObject holder = new GameObject("MeshHolder");
        MeshCollider mesh = holder.AddComponent<MeshCollider>();
        Mesh shape = new Mesh();
        mesh.sharedMesh = shape;
        Check.Equal(shape, mesh.sharedMesh, "the shared mesh");
        mesh.sharedMesh = null;
        Check.Equal(null, mesh.sharedMesh, "no mesh");
        mesh.convex = true;
        mesh.isTrigger = true;
        mesh.convex = false;
        Check.True(mesh.convex && mesh.isTrigger, "a trigger stays convex (logged)");
        mesh.inflateMesh = true;
        Check.True(mesh.inflateMesh, "inflateMesh");
        mesh.skinWidth = 0f;
        Check.Equal(1e-20f, mesh.skinWidth, "a skin width of 0");
        mesh.skinWidth = 0.5f;
        Check.Equal(0.5f, mesh.skinWidth, "a skin width of 0.5");
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(shape);
        CheckMeshRaycast();
    }

    // A unit square facing up, its texture coordinates (x, z) + (0.5, 0.5): the collider's own ray
    // names the triangle it meets and the coordinates where.
    static void CheckMeshRaycast()
    {
        GameObject holder = new GameObject("TexturedQuad");
        holder.transform.position = new Vector3(0f, -40f, 0f);
        Mesh quad = new Mesh();
        quad.vertices = new[] { new Vector3(-0.5f, 0f, -0.5f), new Vector3(0.5f, 0f, -0.5f), new Vector3(-0.5f, 0f, 0.5f),
            new Vector3(0.5f, 0f, 0.5f) };
        quad.uv = new[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f) };
        quad.triangles = new[] { 0, 2, 1, 1, 2, 3 };
        MeshCollider mesh = holder.AddComponent<MeshCollider>();
        mesh.sharedMesh = quad;
        Physics.SyncTransforms();
        RaycastHit hit;
        Check.True(mesh.Raycast(new Ray(new Vector3(0.25f, -39f, 0.25f), Vector3.down), out hit, 5f), "the quad's own ray");
        Check.Equal(1, hit.triangleIndex, "the triangle met");
        Vector2 at = hit.textureCoord;
        Check.True(Math.Abs(at.x - 0.75f) < 1e-4f && Math.Abs(at.y - 0.75f) < 1e-4f, "the texture coordinates met: " + at);
        Check.True(!mesh.Raycast(new Ray(new Vector3(0.25f, -41f, 0.25f), Vector3.up), out hit, 5f) && hit.collider == null,
            "the quad's underside is passed");
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(quad);
    }

    static void CheckDestroyed()
    {
        GameObject gone = new GameObject("GoneColliders");
        BoxCollider box = gone.AddComponent<BoxCollider>();
        SphereCollider sphere = gone.AddComponent<SphereCollider>();
        CapsuleCollider capsule = gone.AddComponent<CapsuleCollider>();
        MeshCollider mesh = gone.AddComponent<MeshCollider>();
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => { bool on = box.enabled; }, "", "enabled of a destroyed collider");
        Check.Throws<NullReferenceException>(() => box.isTrigger = true, "", "isTrigger of a destroyed collider");
        Check.Throws<NullReferenceException>(() => { PhysicMaterial own = box.material; }, "", "material of a destroyed collider");
        RaycastHit hit;
        Check.Throws<NullReferenceException>(() => box.Raycast(new Ray(Vector3.zero, Vector3.forward), out hit, 10f), "",
            "Raycast of a destroyed collider");
        Check.Throws<NullReferenceException>(() => box.size = Vector3.one, "", "size of a destroyed box");
        Check.Throws<NullReferenceException>(() => sphere.radius = 1f, "", "radius of a destroyed sphere");
        Check.Throws<NullReferenceException>(() => { int axis = capsule.direction; }, "", "direction of a destroyed capsule");
        Check.Throws<NullReferenceException>(() => mesh.convex = true, "", "convex of a destroyed mesh collider");
    }
}
