using System.Runtime.InteropServices;

namespace QueltEngine
{
    // The records an Animator hands to scripts and to its events, laid out as the engine writes them.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorStateInfo
    {
        int m_Name;
        int m_Path;
        int m_FullPath;
        float m_NormalizedTime;
        float m_Length;
        float m_Speed;
        float m_SpeedMultiplier;
        int m_Tag;
        int m_Loop;

        public int fullPathHash { get { return m_FullPath; } }
        public int shortNameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorTransitionInfo
    {
        int m_FullPath;
        int m_UserName;
        int m_Name;
        float m_NormalizedTime;
        bool m_AnyState;
        int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int nameHash { get { return m_Name; } }
        public int userNameHash { get { return m_UserName; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct AnimatorClipInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        public float weight { get { return m_Weight; } }
    }

    // A bone of an avatar description: the model's transform name and its human bone name.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }

    // One transform of an avatar description's skeleton, in its rest pose.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct SkeletonBone
    {
        public string name;
        internal string parentName;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
    }

    // Marks a state-machine behaviour whose one instance all Animators of a controller share.
    [System.AttributeUsage(System.AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : System.Attribute {}

    // A script that a controller's states run; the Animator calls its messages.
    public abstract class StateMachineBehaviour : ScriptableObject
    {
        protected StateMachineBehaviour() {}
    }
}
