#include "Runtime/Particles/Modules/CustomDataModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

CustomDataModule::CustomDataModule() : ParticleSystemModule(kParticleModuleCustomData)
{
    Reset();
}

void CustomDataModule::Reset()
{
    SetEnabled(false);
    for (int32_t stream = 0; stream < 2; ++stream)
    {
        mode[stream] = 0;
        vectorComponentCount[stream] = 4;
    }
    vector0X.Reset(kMinMaxCurveScalar, 0.0f);
    vector0Y.Reset(kMinMaxCurveScalar, 0.0f);
    vector0Z.Reset(kMinMaxCurveScalar, 0.0f);
    vector0W.Reset(kMinMaxCurveScalar, 0.0f);
    vector1X.Reset(kMinMaxCurveScalar, 0.0f);
    vector1Y.Reset(kMinMaxCurveScalar, 0.0f);
    vector1Z.Reset(kMinMaxCurveScalar, 0.0f);
    vector1W.Reset(kMinMaxCurveScalar, 0.0f);
    color0.Reset(kMinMaxGradientColor);
    color1.Reset(kMinMaxGradientColor);
    NotifyReset();
}

void CustomDataModule::CheckConsistency()
{
    for (int32_t& count : vectorComponentCount)
        count = count < 1 ? 1 : (count > 4 ? 4 : count);
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode[0], "mode0");
    transfer.Transfer(vectorComponentCount[0], "vectorComponentCount0");
    transfer.Transfer(color0, "color0");
    transfer.Transfer(vector0X, "vector0_0");
    transfer.Transfer(vector0Y, "vector0_1");
    transfer.Transfer(vector0Z, "vector0_2");
    transfer.Transfer(vector0W, "vector0_3");
    transfer.Transfer(mode[1], "mode1");
    transfer.Transfer(vectorComponentCount[1], "vectorComponentCount1");
    transfer.Transfer(color1, "color1");
    transfer.Transfer(vector1X, "vector1_0");
    transfer.Transfer(vector1Y, "vector1_1");
    transfer.Transfer(vector1Z, "vector1_2");
    transfer.Transfer(vector1W, "vector1_3");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(CustomDataModule)
