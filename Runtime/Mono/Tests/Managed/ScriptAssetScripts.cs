// Script assets the scriptable-object tests make through the script API: by name, by type and
// with `new`. Each writes its lifecycle calls into BehaviourLog.
using QueltEngine;

namespace QueltTests
{
    public class LoggingAsset : ScriptableObject
    {
        void Awake() { BehaviourLog.Add("Awake"); }
        void OnEnable() { BehaviourLog.Add("OnEnable"); }
        void OnDisable() { BehaviourLog.Add("OnDisable"); }
        void OnDestroy() { BehaviourLog.Add("OnDestroy"); }
    }


    public static class ScriptAssetMaker
    {
        public static ScriptableObject ByName(string className) { return ScriptableObject.CreateInstance(className); }
        public static ScriptableObject ByType() { return ScriptableObject.CreateInstance<LoggingAsset>(); }
        public static ScriptableObject WithNew() { return new LoggingAsset(); }
    }
}

// Without a namespace: its warning names the class alone.
public class GlobalAsset : ScriptableObject
{
    public static ScriptableObject WithNew() { return new GlobalAsset(); }
}
