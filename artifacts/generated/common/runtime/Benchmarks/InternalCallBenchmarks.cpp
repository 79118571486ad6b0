// What a core binding costs a script per call, against peers in the same run on the test runtime:
// - C# loops of 1,000 calls of "QueltEngine.Transform::INTERNAL_get_position" on a live Transform,
//   against the same loop of an internal call that does nothing, registered with the runtime
//   directly: the floor that any internal call pays for the transition alone;
// - 10 million calls from C# each of Material.SetFloat by name ID, the Camera.fieldOfView getter
//   and setter and the Renderer.sharedMaterial getter, on live objects, each against 10 million
//   calls of that empty internal call;
// - one frame of 100,000 GL.Vertex3 calls between GL.Begin and GL.End after Material.SetPass, from
//   C#, against the same vertices sent through the device's immediate mode from C++. The device is
//   the null device, which keeps no vertices: the ratio is what the script calls add on their own.
#include <cstdint>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "artifacts/generated/common/runtime/Benchmarks/BindingCallLoop.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"

namespace
{
// Reaches the script by address as its loop count and RunBindingCallLoop by value as the calls per
// run. Using one constant for both keeps the two from drifting apart.
constexpr int32_t kBindingCallsPerLoop = 1000;
constexpr const char* kBindingCallScripts = "QueltMonoTestScripts.dll";

// Takes and returns nothing, so a call has no arguments to convert. Its address is registered as
// an untyped pointer, so the compiler cannot check it against the C# declaration: a parameter
// added on one side has to be added on the other by hand.
void EmptyInternalCall() {}

// The string is the runtime's lookup key, namespace and class, then two colons and the method. It
// has to match the C# declaration exactly, or the runtime cannot resolve the call when the script
// makes it.
void RegisterEmptyInternalCall()
{
    // In the thread state the engine's calls run in, so that it stays their floor.
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(
        "QueltTests.BindingCalls::Empty", reinterpret_cast<const void*>(&EmptyInternalCall));
}

struct EmptyInternalCallRegistration
{
    // Passes the function's address, so the registration is tied to the construction of one object
    // and needs no call from main.
    EmptyInternalCallRegistration() { AddInternalCallRegistrar(&RegisterEmptyInternalCall); }
};
// Exists only for its constructor, which runs during static initialisation, before main and so
// before a benchmark can start the scene. Nothing reads it afterwards.
EmptyInternalCallRegistration s_EmptyInternalCallRegistration;

// What the Transform and empty-call loops need. The pointers start null, and
// StartBindingCallFixture hands the struct out only once all four are set, so a benchmark tests
// the fixture pointer and not the fields.
struct BindingCallFixture
{
    // Not only for the Transform: StartGraphicsBindingFixture makes its camera and renderer
    // objects in this same scene.
    BehaviourTestScene* scene = nullptr;
    ScriptingMethodPtr readPositions = nullptr;
    ScriptingMethodPtr callEmpty = nullptr;
    ScriptingObjectPtr transform = nullptr;
};

// Starts the scene, finds the two script loops, then makes the object to measure. Any failure
// gives null, which the benchmarks turn into a skip with a message.
BindingCallFixture* StartBindingCallFixture()
{
    // Kept to the end of the process, as the scene is.
    BindingCallFixture& fixture = *new BindingCallFixture();
    fixture.scene = GetStartedBindingBenchmarkScene();
    // Has to come before MakeGameObject below, which is called through this pointer.
    if (fixture.scene == nullptr)
        return nullptr;
    fixture.readPositions = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "ReadPositions");
    fixture.callEmpty = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "CallEmpty");
    GameObject& gameObject = fixture.scene->MakeGameObject("Measured");
    // A script method takes managed objects, so the loop is given the Transform's managed wrapper
    // and not the native address.
    fixture.transform = GetOrCreateManagedWrapper(gameObject.GetTransform());
    // The results are tested together at the end, so a fixture with one loop missing is never
    // returned.
    return fixture.readPositions != nullptr && fixture.callEmpty != nullptr && fixture.transform != nullptr ? &fixture : nullptr;
}

// Gives every benchmark the same fixture, built on first use. Building it here and not at static
// initialisation matters, since main has to set up the allocators and run the initialisations
// first.
BindingCallFixture* BindingCalls()
{
    // A local static is initialised once and keeps whatever came back, null included. A failed
    // start is therefore not tried again: each later benchmark gets the same null and skips.
    static BindingCallFixture* fixture = StartBindingCallFixture();
    return fixture;
}

// Times the script loop that reads the position. The lookup and the wrapper were made with the
// fixture, so they stay out of the measured time.
void BM_TransformPosition_Binding(benchmark::State& state)
{
    BindingCallFixture* fixture = BindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime or its scene did not start");
    // A local copy, because the argument array holds plain void pointers and the address of a
    // constexpr value is a pointer to const, which does not convert to one.
    int32_t count = kBindingCallsPerLoop;
    // An object goes in as its own pointer and an integer as the address of its value, as Mono's
    // invoke expects. The order has to follow the C# method's parameters, which nothing checks at
    // compile time.
    void* arguments[] = {fixture->transform, &count};
    RunBindingCallLoop(state, fixture->readPositions, arguments, kBindingCallsPerLoop);
}

// The floor for BM_TransformPosition_Binding. It runs the same number of calls through the same
// runner, so the two run times can be divided directly.
void BM_TransformPosition_EmptyCall(benchmark::State& state)
{
    BindingCallFixture* fixture = BindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime or its scene did not start");
    int32_t count = kBindingCallsPerLoop;
    // The empty call needs no object, so the count is the only argument.
    void* arguments[] = {&count};
    RunBindingCallLoop(state, fixture->callEmpty, arguments, kBindingCallsPerLoop);
}

// Large enough that the single invocation from C++ vanishes beside the calls within it. A run of
// 50 ms, for instance, would be 5 ns a call.
constexpr int32_t kGraphicsBindingCallsPerRun = 10000000;
// The script and the C++ loop must use the same number for their ratio to mean anything. It is not
// a multiple of three: as triangles it gives 33,333 and one vertex over, which is of no matter to
// a device that keeps none.
constexpr int32_t kImmediateVerticesPerFrame = 100000;

// The graphics objects the loops call on, beside the Transform's scene: the null device as the
// main device, a material whose shader has one pass of a vertex and a fragment program (records
// the null device makes its programs from), a camera and a mesh renderer holding the material.
struct GraphicsBindingFixture
{
    // The three objects are managed wrappers, ready to be passed to the loops as arguments.
    ScriptingObjectPtr camera = nullptr;
    ScriptingObjectPtr material = nullptr;
    ScriptingObjectPtr renderer = nullptr;
    // Resolved from the name once at the start, so the loop measures a set by ID with no name
    // lookup in it. Its address is passed to the script, which works because the fixture is never
    // freed.
    int32_t floatNameID = 0;
    ScriptingMethodPtr setMaterialFloats = nullptr;
    ScriptingMethodPtr readFieldsOfView = nullptr;
    ScriptingMethodPtr writeFieldsOfView = nullptr;
    ScriptingMethodPtr readSharedMaterials = nullptr;
    ScriptingMethodPtr drawVertices = nullptr;
};

// Builds the device, then the shader, the material and the two components, then the wrappers and
// script loops. The order matters: each step uses what the one before it made. Null means that
// something could not be made.
GraphicsBindingFixture* StartGraphicsBindingFixture(BindingCallFixture& calls)
{
    // Kept to the end of the process, with its objects, as the scene is.
    GraphicsBindingFixture& fixture = *new GraphicsBindingFixture();
    // Comes first so that the null device is already the main device whenever the shader's
    // programs are made. It stays in place for the whole process, so benchmarks that run later get
    // it too.
    SetGfxDevice(CreateNullGfxDevice());

    Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    // The shader is written by hand in place of loaded data: first its serialized form with one
    // subshader of one pass, then the steps that follow a load. The form has to be complete before
    // those steps run.
    SerializedShader& form = *shader->GetSerializedForm();
    form.m_Name = "Benchmarks/Immediate";
    form.m_SubShaders = {ShaderTestSubShader({ShaderTestProgramPass()})};
    shader->GetStoredForm().m_ShaderIsBaked = true;
    shader->AfterStateRead();
    shader->ApplyLoadedState(0);
    // Made only after ApplyLoadedState, so that the material is created from a shader that is
    // already set up.
    Material* material = Material::CreateMaterial(shader, 0);

    GameObject& cameraObject = calls.scene->MakeGameObject("Measured camera");
    Component* camera = cameraObject.AddComponentInternal(Camera::GetClassTypeRecord(), nullptr, nullptr);
    GameObject& rendererObject = calls.scene->MakeGameObject("Measured renderer");
    MeshRenderer* renderer =
        static_cast<MeshRenderer*>(rendererObject.AddComponentInternal(MeshRenderer::GetClassTypeRecord(), nullptr, nullptr));
    // The three are tested here, ahead of their first use: the renderer is called just below, and
    // all three are then given wrappers.
    if (material == nullptr || camera == nullptr || renderer == nullptr)
        return nullptr;
    // The count goes first, since slot 0 exists only once there is at least one slot. The material
    // is then assigned by instance ID, not by pointer.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material->GetInstanceID(), 0);

    fixture.camera = GetOrCreateManagedWrapper(camera);
    fixture.material = GetOrCreateManagedWrapper(material);
    fixture.renderer = GetOrCreateManagedWrapper(renderer);
    fixture.floatNameID = PropertyNameToId("_BenchmarkGloss");
    fixture.setMaterialFloats = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "SetMaterialFloats");
    fixture.readFieldsOfView = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "ReadFieldsOfView");
    fixture.writeFieldsOfView = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "WriteFieldsOfView");
    fixture.readSharedMaterials = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "ReadSharedMaterials");
    fixture.drawVertices = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "DrawVertices");
    // One missing loop fails the whole fixture, so every graphics benchmark is skipped and not
    // just the one that needed it.
    const bool complete = fixture.camera != nullptr && fixture.material != nullptr && fixture.renderer != nullptr
        && fixture.setMaterialFloats != nullptr && fixture.readFieldsOfView != nullptr && fixture.writeFieldsOfView != nullptr
        && fixture.readSharedMaterials != nullptr && fixture.drawVertices != nullptr;
    return complete ? &fixture : nullptr;
}

GraphicsBindingFixture* GraphicsBindingCalls()
{
    // The second BindingCalls call returns the pointer stored by the first, so nothing is started
    // twice. If the scene did not start, no graphics object is made, and that null is kept as
    // well.
    static GraphicsBindingFixture* fixture = BindingCalls() != nullptr ? StartGraphicsBindingFixture(*BindingCalls()) : nullptr;
    return fixture;
}

// The floor for the four graphics bindings, run with their count of 10 million. The render
// settings benchmarks also name it in their ratios, so renaming it or changing its iterations or
// repetitions affects them too.
void BM_GraphicsBinding_EmptyCall(benchmark::State& state)
{
    BindingCallFixture* fixture = BindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime or its scene did not start");
    int32_t count = kGraphicsBindingCallsPerRun;
    void* arguments[] = {&count};
    RunBindingCallLoop(state, fixture->callEmpty, arguments, kGraphicsBindingCallsPerRun);
}

// The material, the property's ID and the count go to the script in that order. The ID is an
// integer, so it is passed by address like the count.
void BM_MaterialSetFloatById_Binding(benchmark::State& state)
{
    GraphicsBindingFixture* fixture = GraphicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the graphics objects or their script loops could not be made");
    int32_t count = kGraphicsBindingCallsPerRun;
    void* arguments[] = {fixture->material, &fixture->floatNameID, &count};
    RunBindingCallLoop(state, fixture->setMaterialFloats, arguments, kGraphicsBindingCallsPerRun);
}

// Reads from the fixture's camera, which the setter benchmark shares. The two use separate script
// loops, so getter and setter each get their own ratio to the floor.
void BM_CameraFieldOfViewGet_Binding(benchmark::State& state)
{
    GraphicsBindingFixture* fixture = GraphicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the graphics objects or their script loops could not be made");
    int32_t count = kGraphicsBindingCallsPerRun;
    void* arguments[] = {fixture->camera, &count};
    RunBindingCallLoop(state, fixture->readFieldsOfView, arguments, kGraphicsBindingCallsPerRun);
}

void BM_CameraFieldOfViewSet_Binding(benchmark::State& state)
{
    GraphicsBindingFixture* fixture = GraphicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the graphics objects or their script loops could not be made");
    int32_t count = kGraphicsBindingCallsPerRun;
    void* arguments[] = {fixture->camera, &count};
    RunBindingCallLoop(state, fixture->writeFieldsOfView, arguments, kGraphicsBindingCallsPerRun);
}

// The renderer was given the fixture's material in slot 0, so the getter has a live object to
// return and not null.
void BM_RendererSharedMaterial_Binding(benchmark::State& state)
{
    GraphicsBindingFixture* fixture = GraphicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the graphics objects or their script loops could not be made");
    int32_t count = kGraphicsBindingCallsPerRun;
    void* arguments[] = {fixture->renderer, &count};
    RunBindingCallLoop(state, fixture->readSharedMaterials, arguments, kGraphicsBindingCallsPerRun);
}

// Has its own loop where the others use RunBindingCallLoop, because the script method returns
// whether the pass was set, and that has to be tested after each frame.
void BM_GLVertex3_Script(benchmark::State& state)
{
    GraphicsBindingFixture* fixture = GraphicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the graphics objects or their script loops could not be made");
    int32_t count = kImmediateVerticesPerFrame;
    void* arguments[] = {fixture->material, &count};
    for (auto _ : state)
    {
        // Cleared for each frame, so that a value found after the call belongs to that call.
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr passSet = InvokeScriptingMethod(fixture->drawVertices, nullptr, arguments, &exception);
        // Tested before the result is unboxed, since a method that threw has no boolean to give
        // back. Leaving the loop early is allowed once SkipWithError has been called.
        if (exception != nullptr)
            return state.SkipWithError("the vertex loop threw");
        if (!UnboxScriptingBoolean(passSet))
            return state.SkipWithError("the material's pass could not be set up");
    }
    // Counts vertices, not frames: 10 iterations report 1,000,000 items. The iteration count is 64
    // bits wide, so the product does not overflow on long runs.
    state.SetItemsProcessed(state.iterations() * kImmediateVerticesPerFrame);
}

// The same frame from C++: the device's immediate mode with the channels the script's pass set up.
void BM_GLVertex3_Native(benchmark::State& state)
{
    // The fixture itself is not used, but making it is what installs the null device that this
    // benchmark draws on.
    if (GraphicsBindingCalls() == nullptr)
        return state.SkipWithError("the graphics objects or their script loops could not be made");
    GfxDevice& device = *GetGfxDevice();
    // Read once, before timing, from the state left by the last pass that was set. In a full run
    // that is the pass of BM_GLVertex3_Script, which is registered just ahead of this benchmark.
    const int32_t channels = GetSetPassState().channelMask;
    for (auto _ : state)
    {
        device.ImmediateBegin(kImmediateTriangles, channels);
        for (int32_t i = 0; i < kImmediateVerticesPerFrame; ++i)
            device.ImmediateVertex(float(i), 0.0f, 0.0f);
        device.ImmediateEnd();
        // Makes the compiler treat memory as read here, so that stores made by the calls above
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kImmediateVerticesPerFrame);
}

// Adds this file's ratios to the output of the base reporter, which holds the measured times under
// the names of the runs.
class InternalCallRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // Looked up by prefix because the library adds its settings to a run's name, as in
        // BM_TransformPosition_Binding/repeats:5.
        PrintRatio("BM_TransformPosition_Binding", TimeByPrefix("BM_TransformPosition_Binding"), "BM_TransformPosition_EmptyCall",
            TimeByPrefix("BM_TransformPosition_EmptyCall"));
        // These all make as many calls as the empty loop, so run times compare as calls do: 100 ms
        // against 25 ms means that a call costs four times the floor.
        for (const char* binding : {"BM_MaterialSetFloatById_Binding", "BM_CameraFieldOfViewGet_Binding",
                 "BM_CameraFieldOfViewSet_Binding", "BM_RendererSharedMaterial_Binding"})
        {
            PrintRatio(binding, TimeByPrefix(binding), "BM_GraphicsBinding_EmptyCall", TimeByPrefix("BM_GraphicsBinding_EmptyCall"));
        }
        PrintRatio("BM_GLVertex3_Script", TimeByPrefix("BM_GLVertex3_Script"), "BM_GLVertex3_Native", TimeByPrefix("BM_GLVertex3_Native"));
    }
};
} // namespace

// No iteration count is given, so the library repeats the run until the time is long enough to
// trust. Only the statistics over the five repetitions are reported.
BENCHMARK(BM_TransformPosition_Binding)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformPosition_EmptyCall)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Each run is 10 million calls.
BENCHMARK(BM_GraphicsBinding_EmptyCall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
// One iteration is enough, as the loop of calls is inside the script. Iterations(1) also becomes
// part of the run's name.
BENCHMARK(BM_MaterialSetFloatById_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CameraFieldOfViewGet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CameraFieldOfViewSet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RendererSharedMaterial_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
// Has to stay ahead of the native benchmark, which reads the channel mask that this one's pass
// leaves behind.
BENCHMARK(BM_GLVertex3_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GLVertex3_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Comes before benchmark::Initialize, which removes the flags it recognises from argc and
    // argv.
    StoreCommandLine(argc, argv);
    // The allocators are set up ahead of the registered initialisations, so that those can
    // allocate.
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    InternalCallRatioReporter reporter;
    // Runs whatever is registered in the program, including benchmarks from other source files
    // linked with this main, and reports them all through the one reporter.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
