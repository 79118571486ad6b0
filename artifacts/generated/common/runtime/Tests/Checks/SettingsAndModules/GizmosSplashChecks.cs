// Gizmos and SplashScreen: the player draws no gizmos, so their colour and matrix read back as
// white and the identity whatever is set; with no splash in the game the sequence is finished.
using System;
using QueltEngine;
using QueltEngine.Rendering;

public class GizmosSplashChecks : GraphicsCheckGroup
{
    public override string Name { get { return "GizmosSplash"; } }

    public override void Run()
    {
        Gizmos.color = Color.red;
        Check.Equal(Color.white, Gizmos.color, "the gizmo colour reads white");
        Gizmos.matrix = Matrix4x4.Translate(new Vector3(1f, 2f, 3f));
        Check.Equal(Matrix4x4.identity, Gizmos.matrix, "the gizmo matrix reads the identity");
        Gizmos.DrawLine(Vector3.zero, Vector3.one);
        Gizmos.DrawWireCube(Vector3.zero, Vector3.one);
        Gizmos.DrawIcon(Vector3.zero, null);
        Gizmos.DrawMesh(null, Vector3.zero, Quaternion.identity, Vector3.one);

        Check.True(SplashScreen.isFinished, "no splash screen: isFinished");
    }
}
