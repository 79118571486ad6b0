/*
 * Starts the stored transforms at identity; the scalar members use their header initialisers.
 */
#include "Runtime/GfxDevice/Transforms/GfxDeviceTransformContext.h"

GfxDeviceTransformContext::GfxDeviceTransformContext()
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
}
