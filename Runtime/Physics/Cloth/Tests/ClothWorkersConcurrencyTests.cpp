// The cloth job's step on a job worker: three held strips over a collision sphere, exchanged with a
// still skinned stream on the main thread and stepped and read back by one job per frame, give the
// same bytes with 0, 1, 3 and 7 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Cloth/Tests/ClothTestFixture.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitCloth.h"

namespace
{
void ClothWorkersStepJob(void* scene)
{
    SimulateClothScene(*static_cast<ClothScene*>(scene), 0.02f, true);
}

class ClothWorkersConcurrency : public ClothTest
{
protected:
    std::vector<float> StepCloths()
    {
        GameObject& ball = MakeGameObject("ball", {"SphereCollider"}, Vector3f(0.2f, -0.3f, 0.3f));
        Get<SphereCollider>(ball)->SetRadius(0.2f);
        const ClothSphereColliderPair pair{Get<SphereCollider>(ball)->GetInstanceID(), 0};
        std::vector<Cloth*> cloths;
        std::vector<std::vector<float>> streams;
        for (int c = 0; c < 3; ++c)
        {
            std::vector<ClothConstrainCoefficients> coefficients(30);
            for (uint32_t i = 0; i < 5; ++i)
                coefficients[i].maxDistance = 0.0f;
            Cloth& cloth = MakeClothWithCoefficients(Strip(5, 6), coefficients);
            cloth.SetSphereColliders(&pair, 1);
            cloth.AdvanceFrame(1.0f, 1.0f);
            cloths.push_back(&cloth);
            std::vector<float> stream;
            for (uint32_t i = 0; i < cloth.GetMeshVertexCount(); ++i)
            {
                const Vector3f p = cloth.GetParticlePositions()[cloth.GetVertexRemap()[i]];
                for (float value : {p.x, p.y, p.z, 0.0f, 1.0f, 0.0f})
                    stream.push_back(value);
            }
            streams.push_back(stream);
        }
        ClothScene* scene = GetClothScene();
        EXPECT_NE(scene, nullptr);
        std::vector<float> out;
        if (scene == nullptr)
            return out;
        for (int frame = 0; frame < 30; ++frame)
        {
            for (size_t c = 0; c < cloths.size(); ++c)
                cloths[c]->SetUpSkinnedBuffers(streams[c].data(), streams[c].data() + 3, 24, cloths[c]->GetMeshVertexCount());
            JobFence fence;
            ScheduleJob(fence, &ClothWorkersStepJob, scene);
            SyncFence(fence);
        }
        for (const std::vector<float>& stream : streams)
            out.insert(out.end(), stream.begin(), stream.end());
        return out;
    }
};

TEST_F(ClothWorkersConcurrency, TheClothJobStepsToTheSameBytesOnEveryWorkerCount)
{
    const std::vector<float> once = StepCloths();
    ASSERT_FALSE(once.empty());
    // The streams took the simulation: the far rows hang below the fixed one.
    EXPECT_LT(once[29 * 6 + 1], -0.1f);
    TearDown();
    SetUp();
    ExpectSameBytesOnEveryWorkerCount([&] { return StepCloths(); });
}
} // namespace
