// Cubemap's stored form: Texture2D's fields (its version 2), then "m_SourceTextures", a "vector"
// of "PPtr<Texture2D>" aligned to 4 bytes. A stored cubemap that does not hold six square faces
// keeps no pixels and no streamed data, so nothing of it ever reaches the device.
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures", kTransferMetaAlignBytes);
    if constexpr (TransferFunction::kIsReading)
    {
        const bool empty = GetWidth() == 0 && GetHeight() == 0 && GetImageCount() == 0;
        if (!empty && (GetImageCount() != kCubemapFaceCount || GetWidth() != GetHeight()))
        {
            ReportFixedPlace(FormatString("Cubemap '%s' was stored with %d images of %dx%d; a cubemap needs six square "
                                          "faces, it is loaded without pixels",
                                 NamedObject::GetName(), GetImageCount(), GetWidth(), GetHeight())
                                 .c_str(),
                kLogModeError, "", 0, GetInstanceID());
            if (m_PixelData != nullptr)
                m_PixelData->Release();
            m_PixelData = nullptr;
            GetStreamDataForWrite() = StreamingInfo();
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Cubemap)
