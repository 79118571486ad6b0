// The game built at run time: in its Start the script makes every object of its level itself, as
// most games do, and switches nothing on by hand: a 2D box falling onto a tilemap floor and another
// onto a tilemap whose collider feeds a composite, a 3D sphere hanging from a hinge released at 10
// degrees, and an agent sent across a floor whose navigation mesh is built at run time. Every
// frame is one fixed step; after the last one it logs "RunTimeGame: PASS" or "RunTimeGame: FAIL:"
// with every check that failed, then what it measured, and quits.
using System;
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;
using QueltEngine.AI;
using QueltEngine.Tilemaps;

public class RunTimeGameCheck : MonoBehaviour
{
    public const int kFrames = 300;
    const int kFramesPerSecond = 50;
    static readonly Vector3 kHingeAnchor = new Vector3(20, 5, 0);
    const float kPendulumLength = 1.5f;
    static readonly Vector3 kAgentTarget = new Vector3(3, 0, 3);

    readonly List<string> m_Failures = new List<string>();
    Rigidbody2D m_FloorBox;
    Rigidbody2D m_CompositeBox;
    CompositeCollider2D m_Composite;
    Rigidbody m_Ball;
    NavMeshAgent m_Agent;
    int m_Frame;
    float m_LeastSwing = float.PositiveInfinity;
    float m_MostSwing = float.NegativeInfinity;
    float m_ShortestArm = float.PositiveInfinity;
    float m_LongestArm = 0;

    static string Number(float value) { return value.ToString("0.0000", CultureInfo.InvariantCulture); }

    void Expect(bool condition, string what)
    {
        if (!condition)
            m_Failures.Add(what);
    }

    // Made by AddComponent, a behaviour is switched on and in its lists at once.
    T Added<T>(GameObject owner) where T : Component
    {
        T component = owner.AddComponent<T>();
        Behaviour behaviour = component as Behaviour;
        if (behaviour != null)
            Expect(behaviour.enabled && behaviour.isActiveAndEnabled, typeof(T).Name + " on " + owner.name + " starts enabled");
        return component;
    }

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
    }

    void Start()
    {
        Build2D();
        BuildPendulum();
        BuildAgent();
    }

    // A row of ten cells as a floor, a dynamic 2 x 1 box with automatic mass above each.
    Tilemap Floor(GameObject grid, string name, int firstCell, Tile tile)
    {
        GameObject floor = new GameObject(name);
        floor.transform.parent = grid.transform;
        Tilemap tilemap = Added<Tilemap>(floor);
        for (int x = firstCell; x < firstCell + 10; ++x)
            tilemap.SetTileAsset(new Vector3Int(x, 0, 0), tile);
        return tilemap;
    }

    Rigidbody2D Box(string name, float x)
    {
        GameObject box = new GameObject(name);
        box.transform.position = new Vector3(x, 4, 0);
        Rigidbody2D body = Added<Rigidbody2D>(box);
        body.useAutoMass = true;
        BoxCollider2D collider = Added<BoxCollider2D>(box);
        collider.size = new Vector2(2, 1);
        Expect(body.attachedColliderCount == 1, name + ": its collider is attached at once (" + body.attachedColliderCount + ")");
        Expect(Mathf.Abs(body.mass - 2) < 1e-4f, name + ": automatic mass is density times area (" + Number(body.mass) + ")");
        return body;
    }

    void Build2D()
    {
        Tile tile = ScriptableObject.CreateInstance<Tile>();
        tile.colliderType = Tile.ColliderType.Grid;
        GameObject grid = new GameObject("Grid");
        Added<Grid>(grid);

        Tilemap plain = Floor(grid, "Floor", 0, tile);
        Added<TilemapCollider2D>(plain.gameObject);
        m_FloorBox = Box("Floor Box", 5);

        Tilemap merged = Floor(grid, "Composite Floor", 20, tile);
        TilemapCollider2D member = Added<TilemapCollider2D>(merged.gameObject);
        member.usedByComposite = true;
        Added<Rigidbody2D>(merged.gameObject).bodyType = RigidbodyType2D.Static;
        m_Composite = Added<CompositeCollider2D>(merged.gameObject);
        Expect(m_Composite.pathCount == 1, "the composite holds the row's outline (" + m_Composite.pathCount + " paths)");
        m_CompositeBox = Box("Composite Box", 25);
    }

    void BuildPendulum()
    {
        GameObject ball = new GameObject("Ball");
        float angle = 10 * Mathf.Deg2Rad;
        ball.transform.position = kHingeAnchor + kPendulumLength * new Vector3(Mathf.Sin(angle), -Mathf.Cos(angle), 0);
        m_Ball = Added<Rigidbody>(ball);
        m_Ball.mass = 1;
        Added<SphereCollider>(ball).radius = 0.1f;
        HingeJoint hinge = Added<HingeJoint>(ball);
        hinge.anchor = kHingeAnchor - ball.transform.position;
        hinge.axis = new Vector3(0, 0, 1);
    }

    void BuildAgent()
    {
        NavMeshBuildSource floor = new NavMeshBuildSource();
        floor.shape = NavMeshBuildSourceShape.Box;
        floor.size = new Vector3(10, 0.2f, 10);
        floor.transform = Matrix4x4.TRS(new Vector3(0, -0.1f, 0), Quaternion.identity, Vector3.one);
        NavMeshBuildSettings settings = NavMesh.GetSettingsByID(0);
        settings.agentTypeID = 0;
        NavMeshData data = NavMeshBuilder.BuildNavMeshData(settings, new List<NavMeshBuildSource> { floor },
            new Bounds(Vector3.zero, new Vector3(20, 4, 20)), Vector3.zero, Quaternion.identity);
        Expect(NavMesh.AddNavMeshData(data) != 0, "the floor's navigation mesh is placed");

        GameObject walker = new GameObject("Agent");
        walker.transform.position = new Vector3(-3, 0, -3);
        m_Agent = Added<NavMeshAgent>(walker);
        Expect(m_Agent.isOnNavMesh, "the agent is on the mesh");
        Expect(m_Agent.SetDestination(kAgentTarget), "the agent takes its destination");
    }

    void Update()
    {
        ++m_Frame;
        Vector3 arm = m_Ball.position - kHingeAnchor;
        m_LeastSwing = Mathf.Min(m_LeastSwing, arm.x);
        m_MostSwing = Mathf.Max(m_MostSwing, arm.x);
        m_ShortestArm = Mathf.Min(m_ShortestArm, arm.magnitude);
        m_LongestArm = Mathf.Max(m_LongestArm, arm.magnitude);
        if (m_Frame == kFrames)
            Finish();
        else if (m_Frame > kFrames)
            Application.Quit();
    }

    void Finish()
    {
        // The boxes rest on the cells' top (y 1), their centres half their height above it.
        Expect(Mathf.Abs(m_FloorBox.position.y - 1.5f) < 0.05f, "the box rests on the tilemap (y " + Number(m_FloorBox.position.y) + ")");
        Expect(Mathf.Abs(m_CompositeBox.position.y - 1.5f) < 0.05f,
            "the box rests on the composite (y " + Number(m_CompositeBox.position.y) + ")");
        // The swing reaches 0.26 m either side; the arm is held loosely here, the hinge's own
        // tests hold it to millimetres.
        Expect(m_MostSwing > 0.2f && m_LeastSwing < -0.2f, "the pendulum swings to both sides");
        Expect(m_ShortestArm > 1.4f && m_LongestArm < 1.6f, "the pendulum stays on its hinge");
        Vector3 agent = m_Agent.transform.position;
        Expect(Vector2.Distance(new Vector2(agent.x, agent.z), new Vector2(kAgentTarget.x, kAgentTarget.z)) < 0.5f,
            "the agent reached its destination");
        Debug.Log(m_Failures.Count == 0 ? "RunTimeGame: PASS" : "RunTimeGame: FAIL: " + string.Join("; ", m_Failures.ToArray()));
        Debug.Log("RunTimeGame: boxes at y " + Number(m_FloorBox.position.y) + " and " + Number(m_CompositeBox.position.y)
            + ", swing " + Number(m_LeastSwing) + " to " + Number(m_MostSwing) + ", arm " + Number(m_ShortestArm) + " to "
            + Number(m_LongestArm) + ", agent at " + Number(agent.x) + " " + Number(agent.z));
    }
}
