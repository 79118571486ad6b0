// QueltNavTool crowd: the navigation data of a file in a bare tile store and crowd (no navigation
// manager), driven by a text scenario of agents, targets and parameter changes, printing every
// agent per frame. The scenario format is in README.md.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshDataLoading.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Tools/NavTool/NavToolCommands.h"

namespace
{
// One scenario statement that applies at the start of a frame (0: before the first update).
struct CrowdScenarioEvent
{
    // A statement without an `at` prefix keeps 0. Frame 3 means just before the third update,
    // because frame 0 is printed without one.
    int frame = 0;
    enum Kind
    {
        kAdd,
        kTarget,
        kStop,
        kSet,
        kRemove,
        kPrediction,
        kIterations
    } kind = kAdd;
    // Counts the scenario's agent lines from 0 and indexes the handles and parameters in
    // ApplyCrowdEvent; -1 for prediction and iterations, which change the whole crowd.
    int agent = -1;
    // The starting position for kAdd, the destination for kTarget.
    Vector3f point;
    CrowdAgentParams params;
    // The pair of a kSet stays text: it is parsed again when the event applies, so that it
    // overwrites one field of the parameters the agent has by then.
    std::string key;
    std::string valueText;
    // 1 or 0 for kStop, the number as read for kPrediction and kIterations.
    float value = 0.0f;
};

struct CrowdScenario
{
    // In file order, which is also the order of application within one frame; the frames
    // themselves need not ascend.
    std::vector<CrowdScenarioEvent> events;
    int agentCount = 0;
};

// Words are split at commas alone, so the list must hold no spaces: "avoid,brake" sets two bits.
// "none" counts only as the whole text; inside a list it is refused like an unknown word.
bool ParseCrowdFlags(const std::string& text, uint8_t& outFlags)
{
    outFlags = 0;
    if (text == "none")
        return true;
    std::stringstream words(text);
    std::string word;
    while (std::getline(words, word, ','))
    {
        if (word == "avoid")
            outFlags |= kCrowdAvoidObstacles;
        else if (word == "link")
            outFlags |= kCrowdAutoTraverseOffMeshLink;
        else if (word == "brake")
            outFlags |= kCrowdAutoBraking;
        else if (word == "repath")
            outFlags |= kCrowdAutoRepath;
        else
            return false;
    }
    return true;
}

// Applies one "key value" pair to agent parameters; false for an unknown key or a value out of
// the byte fields' range.
bool SetCrowdParam(CrowdAgentParams& params, const std::string& key, const std::string& text, std::string& error)
{
    if (key == "flags")
    {
        if (!ParseCrowdFlags(text, params.updateFlags))
        {
            error = "flags are none or a list of avoid, link, brake, repath: \"" + text + "\"";
            return false;
        }
        return true;
    }
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The whole text must be consumed, so "1.5x" is refused, and the finite test refuses "nan",
    // "inf" and numbers too large for a float.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
    {
        error = "\"" + text + "\" is not a number";
        return false;
    }
    if (key == "radius")
        params.radius = value;
    else if (key == "height")
        params.height = value;
    else if (key == "speed")
        params.speed = value;
    else if (key == "acceleration")
        params.acceleration = value;
    else if (key == "stopping")
        params.stoppingDistance = value;
    else if (key == "priority" || key == "quality")
    {
        // Quality is an index into the avoidance records, so its limit is the last index: 4 for
        // five records.
        const int limit = key == "priority" ? 255 : kCrowdAvoidanceRecordCount - 1;
        // The range is tested first, so the conversion to int is reached only by values that fit.
        // 2.5 becomes 2, differs from the original and is refused.
        if (!(value >= 0.0f && value <= float(limit)) || value != float(int(value)))
        {
            error = key + " is a whole number from 0 to " + std::to_string(limit);
            return false;
        }
        (key == "priority" ? params.priority : params.obstacleAvoidanceType) = uint8_t(value);
    }
    else
    {
        error = "unknown agent parameter \"" + key + "\"";
        return false;
    }
    return true;
}

// Reads exactly three numbers and leaves the rest of the line in the stream, where the agent's
// parameters or an unexpected word are looked for next.
bool ReadCrowdPoint(std::istringstream& line, Vector3f& outPoint)
{
    return static_cast<bool>(line >> outPoint.x >> outPoint.y >> outPoint.z) && std::isfinite(outPoint.x) &&
           std::isfinite(outPoint.y) && std::isfinite(outPoint.z);
}

// Goes through the file once and stops at the first mistake, reported as path:line: message. Agent
// numbers are handed out on the way, so a statement can only name an agent whose line came before
// it.
bool ParseCrowdScenario(const char* path, CrowdScenario& outScenario, std::string& outError)
{
    std::ifstream file(path);
    if (!file)
    {
        outError = std::string(path) + ": cannot be read";
        return false;
    }
    std::string text;
    int lineNumber = 0;
    while (std::getline(file, text))
    {
        // Counted before blank and comment lines are skipped, so that the number in a message
        // matches the file.
        ++lineNumber;
        const size_t comment = text.find('#');
        if (comment != std::string::npos)
            text.resize(comment);
        std::istringstream line(text);
        std::string word;
        if (!(line >> word))
            continue;
        CrowdScenarioEvent event;
        std::string error;
        bool ok = true;
        if (word == "at")
        {
            // The statement's name replaces "at" in `word`, so prefixed and plain statements share
            // the branches below. When this fails, those branches are skipped and the message set
            // here survives.
            ok = static_cast<bool>(line >> event.frame >> word) && event.frame >= 0;
            if (!ok)
                error = "\"at\" takes a frame number (0 or more) and a statement";
        }
        if (ok && word == "agent")
        {
            event.kind = CrowdScenarioEvent::kAdd;
            // The number follows the order of the lines, not of the frames: the second agent line
            // is agent 1 even when it is added at frame 50.
            event.agent = outScenario.agentCount++;
            ok = ReadCrowdPoint(line, event.point);
            if (!ok)
                error = "agent takes a position x y z";
            std::string key;
            std::string value;
            while (ok && line >> key)
            {
                // A missing value leaves `error` empty because SetCrowdParam is not called; a
                // refused value brings its own message, which the fallback below must not replace.
                ok = static_cast<bool>(line >> value) && SetCrowdParam(event.params, key, value, error);
                if (!ok && error.empty())
                    error = "agent parameter \"" + key + "\" without a value";
            }
        }
        else if (ok && (word == "target" || word == "stop" || word == "set" || word == "remove"))
        {
            // Bounds the index ApplyCrowdEvent uses on its vectors. Only the order of lines is
            // checked: the event's frame may still lie before the one that adds the agent.
            ok = static_cast<bool>(line >> event.agent) && event.agent >= 0 && event.agent < outScenario.agentCount;
            if (!ok)
                error = word + " names an agent added on an earlier line";
            else if (word == "target")
            {
                event.kind = CrowdScenarioEvent::kTarget;
                ok = ReadCrowdPoint(line, event.point);
                if (!ok)
                    error = "target takes a point x y z";
            }
            else if (word == "stop")
            {
                event.kind = CrowdScenarioEvent::kStop;
                int stopped = 0;
                ok = static_cast<bool>(line >> stopped) && (stopped == 0 || stopped == 1);
                event.value = float(stopped);
                if (!ok)
                    error = "stop takes 1 or 0";
            }
            else if (word == "set")
            {
                event.kind = CrowdScenarioEvent::kSet;
                ok = static_cast<bool>(line >> event.key >> event.valueText);
                // Checked now, applied to the agent's parameters of that frame.
                CrowdAgentParams probe;
                ok = ok && SetCrowdParam(probe, event.key, event.valueText, error);
                if (!ok && error.empty())
                    error = "set takes a parameter and a value";
            }
            else
                event.kind = CrowdScenarioEvent::kRemove;
        }
        else if (ok && (word == "prediction" || word == "iterations"))
        {
            event.kind = word == "prediction" ? CrowdScenarioEvent::kPrediction : CrowdScenarioEvent::kIterations;
            ok = static_cast<bool>(line >> event.value);
            if (!ok)
                error = word + " takes a number";
        }
        else if (ok && word != "agent")
        {
            ok = false;
            error = "unknown statement \"" + word + "\"";
        }
        std::string rest;
        // Words left over after a complete statement are an error. An agent line has already read
        // its stream to the end in the loop over its parameters.
        if (ok && line >> rest && word != "agent")
        {
            ok = false;
            error = "unexpected \"" + rest + "\"";
        }
        if (!ok)
        {
            outError = std::string(path) + ":" + std::to_string(lineNumber) + ": " + error;
            return false;
        }
        outScenario.events.push_back(event);
    }
    return true;
}

// What NavToolCrowd hands to the visitor through its void pointer.
struct CrowdToolData
{
    // Borrowed; NavToolCrowd owns the store.
    NavMeshTileStore* store;
    // Objects the visitor kept, to be destroyed by NavToolCrowd once the store is gone.
    std::vector<NavMeshData*> kept;
    int loaded = 0;
};

// Visitor for ForEachNavMeshDataInFile. Returning true takes over the object; false leaves its
// destruction to the reader. One object that does not load gets a line but does not fail the
// command as long as another loads.
bool LoadCrowdToolData(NavMeshData& data, const std::string& label, void* context, FILE* out)
{
    CrowdToolData& state = *static_cast<CrowdToolData*>(context);
    LoadedNavMeshData loaded;
    if (!LoadNavMeshDataIntoStore(*state.store, data, data.GetPosition(), data.GetRotation(), loaded))
    {
        std::fprintf(out, "%s: not loaded\n", label.c_str());
        return false;
    }
    // The store holds the data's blobs until the end.
    state.kept.push_back(&data);
    ++state.loaded;
    return true;
}

// `handles` and `params` are indexed by agent number. `params` mirrors the parameters last given
// for each agent, so that a set can change one field and pass the whole struct on.
void ApplyCrowdEvent(CrowdManager& crowd, const CrowdScenarioEvent& event, std::vector<CrowdHandle>& handles,
    std::vector<CrowdAgentParams>& params, FILE* out)
{
    // 0 stands for an agent that is not yet added, could not be placed or was removed. This is a
    // copy: adding and removing must write to the vector itself.
    const CrowdHandle handle = event.agent >= 0 ? handles[size_t(event.agent)] : 0;
    switch (event.kind)
    {
    case CrowdScenarioEvent::kAdd:
        // Kept even if the agent cannot be placed. It replaces whatever an earlier frame's set
        // left in this slot.
        params[size_t(event.agent)] = event.params;
        handles[size_t(event.agent)] = crowd.AddAgent(event.point, 0xFFFFFFFFu, -1, event.params);
        if (handles[size_t(event.agent)] == 0)
            std::fprintf(out, "agent %d: not placed, no polygon near (%.4f, %.4f, %.4f)\n", event.agent,
                event.point.x, event.point.y, event.point.z);
        break;
    case CrowdScenarioEvent::kTarget:
        if (handle != 0 && !crowd.RequestMoveTarget(handle, event.point))
            std::fprintf(out, "agent %d: no polygon near the target (%.4f, %.4f, %.4f)\n", event.agent,
                event.point.x, event.point.y, event.point.z);
        break;
    case CrowdScenarioEvent::kStop:
        crowd.SetAgentStopped(handle, event.value != 0.0f);
        break;
    case CrowdScenarioEvent::kSet:
    {
        std::string error;
        // Cannot fail, since the parser tried the same pair on a probe. An agent added with radius
        // 0.4 and then given speed 1.5 keeps its 0.4.
        SetCrowdParam(params[size_t(event.agent)], event.key, event.valueText, error);
        crowd.UpdateAgentParameters(handle, params[size_t(event.agent)]);
        break;
    }
    case CrowdScenarioEvent::kRemove:
        crowd.RemoveAgent(handle);
        // The slot stays, so the other agents keep their numbers and this one is listed as "none"
        // from this frame on.
        handles[size_t(event.agent)] = 0;
        break;
    case CrowdScenarioEvent::kPrediction:
        // Negative input counts as 0, here and for the iterations.
        crowd.avoidancePredictionTime = event.value > 0.0f ? event.value : 0.0f;
        break;
    case CrowdScenarioEvent::kIterations:
        // The fraction is dropped: 2.7 gives 2 and 0.5 gives 0.
        crowd.pathfindingIterationsPerFrame = event.value > 0.0f ? int32_t(event.value) : 0;
        break;
    }
}

// Prints one line per agent number in each frame, including agents not yet added, so every frame
// has the same number of lines. The fixed four decimals make listings comparable as text.
void PrintCrowdFrame(const CrowdManager& crowd, int frame, const std::vector<CrowdHandle>& handles, FILE* out)
{
    std::fprintf(out, "frame %d\n", frame);
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const CrowdAgent* agent = crowd.GetAgent(handles[i]);
        if (agent == nullptr)
        {
            std::fprintf(out, "  agent %zu: none\n", i);
            continue;
        }
        const OffMeshLinkTraversal* link = crowd.GetOffMeshLinkTraversal(handles[i]);
        std::fprintf(out, "  agent %zu: position (%.4f, %.4f, %.4f) velocity (%.4f, %.4f, %.4f) move %d", i,
            agent->position.x, agent->position.y, agent->position.z, agent->velocity.x, agent->velocity.y,
            agent->velocity.z, int(agent->moveState));
        if (link != nullptr && link->linkRef != 0)
            std::fprintf(out, " link on, %.4f of %.4f\n", link->elapsed, link->length);
        else
            std::fprintf(out, " link off\n");
    }
}

bool ParseCrowdOption(const char* name, const char* text, double low, double high, double& outValue)
{
    char* end = nullptr;
    outValue = std::strtod(text, &end);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (end == text || *end != '\0' || !(outValue >= low && outValue <= high))
    {
        std::fprintf(stderr, "crowd: %s takes a number from %g to %g, not \"%s\"\n", name, low, high, text);
        return false;
    }
    return true;
}
} // namespace

int NavToolCrowd(int argc, char** argv, FILE* out)
{
    if (argc < 2)
        return NavToolUsage();
    double frames = 100;
    double timeStep = 0.02;
    double workers = 0;
    // Options come in pairs after the two file names; a repeated option keeps its last value.
    for (int i = 2; i < argc; i += 2)
    {
        struct Option
        {
            const char* name;
            double low;
            double high;
            double* value;
        };
        const Option options[] = {{"--frames", 0, 1e6, &frames}, {"--dt", 1e-6, 10, &timeStep}, {"--workers", 0, 64, &workers}};
        const Option* option = nullptr;
        for (const Option& candidate : options)
            if (std::strcmp(argv[i], candidate.name) == 0)
                option = &candidate;
        // Also catches an option that ends the command line without its value.
        if (option == nullptr || i + 1 >= argc)
            return NavToolUsage();
        if (!ParseCrowdOption(option->name, argv[i + 1], option->low, option->high, *option->value))
            return 2;
    }
    CrowdScenario scenario;
    std::string error;
    // Parsed before the data file is opened, so a mistake here ends the command with nothing to
    // clean up.
    if (!ParseCrowdScenario(argv[1], scenario, error))
    {
        std::fprintf(out, "%s\n", error.c_str());
        return 1;
    }

    int result = 0;
    // A queue that already exists is used as it is and left alone at the end; only one created
    // here is destroyed here.
    const bool ownQueue = workers > 0 && !IsJobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Crowd Jobs", "Crowd Worker", int32_t(workers));
    // The crowd goes before the store it queries, the store before the data whose blobs it holds.
    auto store = std::make_unique<NavMeshTileStore>();
    CrowdToolData data{store.get(), {}, 0};
    const int found = ForEachNavMeshDataInFile(argv[0], &LoadCrowdToolData, &data, out);
    if (found < 0 || data.loaded == 0)
    {
        std::fprintf(out, "%s: %s\n", argv[0], found < 0 ? "not a serialized file" : "holds no navigation data that loads");
        // Recorded instead of returned, because the store, the kept objects and the queue must
        // still be released below.
        result = 1;
    }
    else
    {
        CrowdManager crowd;
        if (!crowd.Initialize(4) || !crowd.InitQueries(store.get(), nullptr, 4096))
        {
            std::fprintf(out, "crowd: out of memory\n");
            result = 1;
        }
        SetCrowdAvoidanceQualityLevels(crowd);
        // Zero handles mark all agents as absent until their kAdd event.
        std::vector<CrowdHandle> handles(size_t(scenario.agentCount), 0);
        std::vector<CrowdAgentParams> params(size_t(scenario.agentCount));
        // The last frame is included: --frames 100 prints 101 frames and updates 100 times. A
        // fraction is dropped, so 2.5 runs like 2.
        for (int frame = 0; frame <= int(frames) && result == 0; ++frame)
        {
            for (const CrowdScenarioEvent& event : scenario.events)
                if (event.frame == frame)
                    ApplyCrowdEvent(crowd, event, handles, params, out);
            // Skipped for frame 0, which therefore shows the agents as placed, before any
            // movement.
            if (frame > 0)
                crowd.Update(float(timeStep));
            PrintCrowdFrame(crowd, frame, handles, out);
        }
    }
    // The crowd has already gone with its scope. The store must follow before the objects below
    // are destroyed, since it still refers to their blobs.
    store.reset();
    for (NavMeshData* kept : data.kept)
        DestroyObjectInstance(kept);
    if (ownQueue)
        DestroyJobQueue();
    return result;
}
