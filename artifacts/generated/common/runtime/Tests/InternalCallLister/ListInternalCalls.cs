// Prints the internal-call name of every method an assembly declares as an internal call, one a
// line in ordinal order: "Namespace.Class::Method", a nested class after its outer class and a
// slash; overloads print their shared name once each. The core bindings' assembly check compares
// them with the names the registrars bind.
using System;
using System.Collections.Generic;
using System.Reflection;

static class ListInternalCalls
{
    const BindingFlags kEveryMember = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance
        | BindingFlags.Static | BindingFlags.DeclaredOnly;

    static string ClassName(Type type)
    {
        if (type.DeclaringType != null)
            return ClassName(type.DeclaringType) + "/" + type.Name;
        return string.IsNullOrEmpty(type.Namespace) ? type.Name : type.Namespace + "." + type.Name;
    }

    static int Main(string[] arguments)
    {
        if (arguments.Length != 1)
        {
            Console.Error.WriteLine("usage: ListInternalCalls ASSEMBLY");
            return 2;
        }
        Type[] types;
        try
        {
            types = Assembly.LoadFile(System.IO.Path.GetFullPath(arguments[0])).GetTypes();
        }
        catch (ReflectionTypeLoadException exception)
        {
            Console.Error.WriteLine("ListInternalCalls: " + exception.LoaderExceptions[0].Message);
            return 1;
        }
        // One line per declaration, overloads included: two externs of one name share one
        // internal call, so the checker must see both.
        List<string> names = new List<string>();
        foreach (Type type in types)
        {
            List<MethodBase> methods = new List<MethodBase>(type.GetMethods(kEveryMember));
            methods.AddRange(type.GetConstructors(kEveryMember));
            foreach (MethodBase method in methods)
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add(ClassName(type) + "::" + method.Name);
            }
        }
        names.Sort(StringComparer.Ordinal);
        foreach (string name in names)
            Console.WriteLine(name);
        return 0;
    }
}
