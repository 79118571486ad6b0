#pragma once
// Test helper: the one managed runtime of a test process (a process can start it only once),
// started on first use from a data folder of its own with the engine's assemblies and the test
// scripts loaded, and the test scripts' internal calls registered. Main thread.
//
//     ASSERT_TRUE(EnsureTestManagedRuntime());
//     ScriptingClassPtr scenarios = TestScriptClass("Scenarios");
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"

/// True once the runtime runs with the assemblies loaded; the failure is printed once.
bool EnsureTestManagedRuntime();
/// A class of the test scripts' namespace "QueltTests" (nested names as "Outer/Inner").
ScriptingClassPtr TestScriptClass(const char* name);
/// The images of the assemblies the test runtime loaded, in load order.
std::vector<ScriptingImagePtr> TestAssemblyImages();
/// Calls a static method of a test script class with argument pointers; a thrown exception lands
/// in `exception` when given, else fails the test.
ScriptingObjectPtr CallTestScript(const char* className, const char* methodName, void** arguments, ScriptingObjectPtr* exception = nullptr);
/// Registers the test scripts' internal calls the engine's way (RegisterInternalCall), and
/// "IncrementDirect" with the runtime's own function (the benchmarks' peer).
void RegisterTestInternalCalls();
