/*
 * Creates each loading service that is missing and flags it, so that Destroy takes down just those
 * and leaves a program's own services running.
 */
#include "Tests/ShaderFixtures/BuiltinResourceLoadingServices.h"

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

void BuiltinResourceLoadingServices::Make()
{
    if (!FileSystemExists())
    {
        CreateFileSystem();
        m_MadeFileSystem = true;
    }
    if (GetAsyncReadManager() == nullptr)
    {
        CreateAsyncReadManager();
        m_MadeReadManager = true;
    }
    if (GetStoredObjectManager() == nullptr)
    {
        CreateStoredObjectManager();
        m_MadeObjectManager = true;
    }
}

void BuiltinResourceLoadingServices::Destroy()
{
    // The reverse of the order in Make, so the file system outlasts the two services created after
    // it.
    if (m_MadeObjectManager)
        DestroyStoredObjectManager();
    if (m_MadeReadManager)
        DestroyAsyncReadManager();
    if (m_MadeFileSystem)
        DestroyFileSystem();
    // With the flags cleared, a second Destroy does nothing and Make can be called again.
    m_MadeObjectManager = m_MadeReadManager = m_MadeFileSystem = false;
}

void ReleaseBuiltinResourceObjects()
{
    ReleaseErrorShader();
    DestroyBuiltinResources();
    GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
}
