#pragma once
// What the layers below the scripting layer reach it through: managed strings, managed delegates
// and garbage-collector handles, the wrappers of engine objects, script components for the object
// model, the completion events of asynchronous operations and the reading of managed streams; the
// player loop's delayed-call passes also release the coroutine records the finalizer queued. Installed by the runtime start-up once the root domain exists, withdrawn at
// its shutdown. Main thread.
void InstallScriptingLayerServices();
void WithdrawScriptingLayerServices();
