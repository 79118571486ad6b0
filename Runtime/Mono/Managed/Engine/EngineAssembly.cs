// The engine assembly proper, index 0 of a game's assembly list. The engine's classes live in its
// module assemblies (indices 1 to 43), which class lookups under this assembly's name search, so it
// carries nothing of its own but its name.
using System.Reflection;

[assembly: AssemblyTitle("QueltEngine")]
