// The services a desktop player lacks: the crash-report store is empty, the crash-report folder
// of another system is bound and empty, the driven properties do nothing, and the classes of the
// services without calls declare no internal call: calling one of their entry points fails as a
// method without native implementation.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using QueltEngine;

public class AbsentServicesChecks : CheckGroup
{
    public override string Name { get { return "AbsentServices"; } }

    public override void Run()
    {
        string[] reports = (string[])PrivateCalls.Call(typeof(CrashReport), "GetReports");
        Check.True(reports != null && reports.Length == 0, "GetReports gives an empty array, not null");
        object[] data = {"report", 5.0};
        Check.Equal(null, (string)PrivateCalls.Call(typeof(CrashReport), "GetReportData", data), "GetReportData gives null");
        Check.Equal(0.0, (double)data[1], "GetReportData writes time 0");
        PrivateCalls.Call(typeof(CrashReport), "RemoveReport", "report");
        Check.Equal("", QueltEngine.Windows.CrashReporting.crashReportFolder, "crashReportFolder");
        Check.Equal("", QueltEngine.Windows.CrashReporting.crashReportFolder, "crashReportFolder again");
        PrivateCalls.Call(typeof(DrivenPropertyManager), "RegisterPropertyInternal", null, null, "m_Position");
        PrivateCalls.Call(typeof(DrivenPropertyManager), "UnregisterPropertyInternal", null, null, "m_Position");
        PrivateCalls.Call(typeof(DrivenPropertyManager), "UnregisterPropertiesInternal", new object[] {null});

        string[] unboundClasses = {
            "QueltEngine.CSSLayoutCallbacks", "QueltEngine.Windows.Speech.PhraseRecognitionSystem",
            "QueltEngine.Windows.Speech.PhraseRecognizer", "QueltEngine.Windows.Speech.DictationRecognizer",
            "QueltEngine.AndroidJNIHelper", "QueltEngine.AndroidJNI", "QueltEngine.ExposedPropertyResolver",
        };
        Assembly engine = typeof(Application).Assembly;
        const BindingFlags kDeclaredStatics = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
        foreach (string name in unboundClasses)
        {
            Type type = engine.GetType(name);
            Check.True(type != null, "the engine declares " + name);
            int entries = 0;
            foreach (MethodInfo method in type.GetMethods(kDeclaredStatics))
            {
                Check.True((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0,
                    name + "::" + method.Name + " is no internal call the player leaves unbound");
                // The engine's own callbacks of the class table (the events' raisers, the meaning
                // marshaller) are no entry points of the service.
                if (method.Name.EndsWith("Event") || method.Name == "MarshalSemanticMeaning")
                    continue;
                ++entries;
                object[] arguments = new object[method.GetParameters().Length];
                Check.Throws<MissingMethodException>(() => {
                    try
                    {
                        method.Invoke(null, arguments);
                    }
                    catch (TargetInvocationException invocation)
                    {
                        throw invocation.InnerException;
                    }
                }, null, name + "::" + method.Name + " has no native implementation");
            }
            Check.True(entries > 0, name + " has entry points");
        }
    }
}
