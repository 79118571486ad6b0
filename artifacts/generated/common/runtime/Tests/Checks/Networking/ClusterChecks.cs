// Cluster input and the cluster network as a game sees them on a player started without "-server"
// or "-client": the service holds no node, so the node is a lone master that counts as
// disconnected with index -1; inputs the script adds read back what it sets when they are custom
// and ignore the setters otherwise; names no input has read the neutral values.
using QueltEngine;

public class ClusterChecks : CheckGroup
{
    public override string Name { get { return "Cluster"; } }

    public override void Run()
    {
        Check.True(ClusterNetwork.isMasterOfCluster, "a player without a node reads its own devices");
        Check.True(ClusterNetwork.isDisconnected, "a player without a node is disconnected");
        Check.Equal(-1, ClusterNetwork.nodeIndex, "a player without a node has index -1");
        ClusterNetwork.nodeIndex = 3;
        Check.Equal(-1, ClusterNetwork.nodeIndex, "the index of no node cannot be set");

        Check.Equal(0.0f, ClusterInput.GetAxis("ClusterCheckNobody"), "the axis of no input");
        Check.True(!ClusterInput.GetButton("ClusterCheckNobody"), "the button of no input");
        Check.True(ClusterInput.GetTrackerPosition("ClusterCheckNobody") == Vector3.zero, "the position of no input");
        Quaternion rotation = ClusterInput.GetTrackerRotation("ClusterCheckNobody");
        Check.True(rotation.x == 0 && rotation.y == 0 && rotation.z == 0 && rotation.w == 1, "the rotation of no input is the identity");
        Check.True(!ClusterInput.EditInput("ClusterCheckNobody", "d", "s", 0, ClusterInputType.Axis), "no input to edit");
        Check.True(!ClusterInput.CheckConnectionToServer("ClusterCheckNobody"), "no input is connected");

        Check.True(ClusterInput.AddInput("ClusterCheckCustom", "", "", 0, ClusterInputType.CustomProvidedInput), "a custom input is added");
        Check.True(!ClusterInput.AddInput("ClusterCheckCustom", "", "", 0, ClusterInputType.CustomProvidedInput), "a name is added once");
        ClusterInput.SetAxis("ClusterCheckCustom", 2.5f);
        ClusterInput.SetButton("ClusterCheckCustom", true);
        ClusterInput.SetTrackerPosition("ClusterCheckCustom", new Vector3(1, 2, 3));
        ClusterInput.SetTrackerRotation("ClusterCheckCustom", new Quaternion(0, 0, 1, 0));
        Check.Equal(2.5f, ClusterInput.GetAxis("ClusterCheckCustom"), "a custom axis reads back");
        Check.True(ClusterInput.GetButton("ClusterCheckCustom"), "a custom button reads back");
        Check.True(ClusterInput.GetTrackerPosition("ClusterCheckCustom") == new Vector3(1, 2, 3), "a custom position reads back");
        Check.Equal(1.0f, ClusterInput.GetTrackerRotation("ClusterCheckCustom").z, "a custom rotation reads back");
        Check.True(!ClusterInput.CheckConnectionToServer("ClusterCheckCustom"), "a custom input has no server");

        Check.True(ClusterInput.AddInput("ClusterCheckTracker", "Head", "", 0, ClusterInputType.Tracker), "a tracker input is added");
        ClusterInput.SetAxis("ClusterCheckTracker", 4.0f);
        Check.Equal(0.0f, ClusterInput.GetAxis("ClusterCheckTracker"), "a tracker input ignores the axis setter");
        Check.True(ClusterInput.EditInput("ClusterCheckTracker", "Head", "", 0, ClusterInputType.CustomProvidedInput), "an added input is edited");
        ClusterInput.SetAxis("ClusterCheckTracker", 4.0f);
        Check.Equal(4.0f, ClusterInput.GetAxis("ClusterCheckTracker"), "an input edited to custom takes the setter");

        Check.True(ClusterInput.AddInput("", "", "", 0, ClusterInputType.CustomProvidedInput), "an input of the empty name");
        ClusterInput.SetAxis(null, 6.0f);
        Check.Equal(6.0f, ClusterInput.GetAxis(null), "a null name is the empty name");
        Check.Equal(3, (int)ClusterInputType.CustomProvidedInput, "the custom kind's number");
    }
}
