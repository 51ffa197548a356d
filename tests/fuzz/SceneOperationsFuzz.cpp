// A program of operations on a running scene, read from the input. The scene holds nodes with 2D bodies, their
// shapes and joints of every kind, contact listeners of every phase, a post-update callback, a second physics world,
// navigation walkers with move callbacks and obstacles on a mesh that can be replaced, 3D bodies and colliders with
// collision and trigger callbacks whose objects can be swapped, and layouts of widgets for focus searches. Each
// callback runs a short program of its own, read from the input when the callback is made: it may remove itself,
// its owner or any other node, clear or replace its own handler, empty a node of its children, replace the mesh or
// move a body to the other world. Frames are stepped through the director, with a fixed frame time.
//
// Values come from a table that holds 0, negative, huge, infinite and NaN values beside ordinary ones. Everything is
// bounded (operations, callback runs, frames, nodes), so that an input runs in milliseconds. QELT_FUZZ_TRACE writes
// each operation as it runs; QELT_FUZZ_SKIP leaves operations out while a fault they meet is being mended.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/physics/Physics3DCollider.h"
#include "engine/physics/Physics3DComponent.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzNavMeshSet.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/support/FakeGLView.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Node;
using engine::Vec2;
using engine::Vec3;

// Operations the top-level program runs; the loop in run stops here or earlier when the input's
// bytes run out. Operations run inside callbacks are counted separately, under
// kMaxCallbackOperations.
constexpr int kMaxOperations = 64;
// Operations run by callbacks, all callbacks of one input together.
constexpr int kMaxCallbackOperations = 128;
// Operations one callback run takes from its program.
constexpr int kOperationsPerCallback = 3;
// Callbacks running inside callbacks.
constexpr int kMaxCallbackDepth = 3;
// Frames for one input, counting both the frames of STEP operations and the final frames. run
// clamps the final count to what is left: with 12 frames already stepped and 25 asked for, only 18
// run.
constexpr int kMaxFrames = 30;
// The number of slots in _nodes. node(in) picks any of the 24 slots, empty ones included, so a
// pick often yields null, and every caller has to handle that.
constexpr int kMaxNodes = 24;
// Contact listeners the program adds: each hears every contact of every step, so that listeners adding listeners
// would make one input take seconds.
constexpr int kMaxListeners = 16;
// Most bytes a callback program takes from the input when its handler is made. Only
// kOperationsPerCallback operations run from it, so trailing bytes may go unread.
constexpr size_t kMaxCallbackProgram = 16;

// value() picks an entry by its index, read with ConsumeIntegralInRange, so a byte chooses one
// entry of this table and never a raw float bit pattern. With 18 entries, the indexes run from 0
// to 17.
const float kValues[] = {
    0.0f,
    1.0f,
    -1.0f,
    0.5f,
    2.0f,
    10.0f,
    -10.0f,
    100.0f,
    1e6f,
    -1e6f,
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::lowest(),
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::denorm_min(),
    1e-6f,
    3.25f,
};
// Places in the 2D scene: most of them near each other, so that bodies touch.
const float kPlaces[] = {0.0f, 4.0f, 8.0f, 12.0f, 20.0f, 30.0f, -6.0f, 200.0f};
// Places on the navigation floor (0 to 9.6 on x and z), a few beyond it and one NaN.
const float kFloor[] = {0.5f, 2.0f, 4.0f, 4.8f, 7.0f, 9.1f, -3.0f, 40.0f, std::numeric_limits<float>::quiet_NaN()};
// Chosen once at the start of run and used for every frame of the input, for the worlds stepped by
// WORLD_SETTINGS and for the second scene's steps. The zero entry gives frames that advance no
// time.
const float kFrameTimes[] = {1.0f / 60.0f, 1.0f / 30.0f, 0.0f, 0.1f, 0.5f};

// Declared ahead, because forgetNode has to reach the stage before the class is defined.
class Stage;
// Set by LLVMFuzzerTestOneInput only while one input runs. It is null at initialisation and
// between inputs, so a node destroyed then has no slot to clear.
Stage* stage = nullptr;

// QELT_FUZZ_TRACE set: each operation, and the values it reads, are written on stderr as they run, for looking
// into a finding.
bool tracing()
{
    // A function-local static reads the environment once per process; changing the variable later
    // has no effect.
    static const bool trace = std::getenv("QELT_FUZZ_TRACE") != nullptr;
    return trace;
}

// In the order of the operations below, for QELT_FUZZ_TRACE and QELT_FUZZ_SKIP.
const char* const kOperationNames[] = {
    "new body",     "add shape",       "remove shape",  "new joint",  "set joint",
    "remove joint", "set body",        "body to world", "listen",     "stop listening",
    "post update",  "world settings",  "query",         "new walker", "walk",
    "set walker",   "new post",        "set post",      "mesh",       "new solid",
    "set solid",    "swap object",     "new layout",    "focus",      "new group",
    "remove node",  "remove children", "move node",     "set node",   "remove component",
    "remove self",  "clear self",      "replace self",  "step"};

// Nodes the program refers to by number. The stage holds no reference: a node goes when the scene lets it go, and
// its slot is emptied by its destructor.
void forgetNode(Node* node);

// Adds one thing to a node type of the engine: on destruction the node removes itself from the
// stage's slots. Node, Layout and Widget are all made through it.
template <class Base> class Tracked : public Base
{
public:
    // Autoreleased, as the engine's makers hand out.
    static Tracked* make()
    {
        // Made with new, then initialised, then handed to the current autorelease pool, so the
        // caller holds no reference of its own.
        auto* made = new Tracked();
        made->init();
        made->autorelease();
        return made;
    }
    // Runs before the base destructor frees anything, so the slot is emptied while the pointer
    // still names this node. Without it, node(in) could return a node that has already been freed.
    ~Tracked() override { forgetNode(this); }
};

Node* makeNode()
{
    // Every node the program makes comes from these three makers, so every node it can name clears
    // its own slot.
    return Tracked<Node>::make();
}

engine::ui::Layout* makeLayout()
{
    return Tracked<engine::ui::Layout>::make();
}

engine::ui::Widget* makeWidget()
{
    return Tracked<engine::ui::Widget>::make();
}

// What a callback runs: its program, and the things it may name as its own.
struct CallbackProgram
{
    // The callback's program, copied out of the input when the handler is made. call() reads it
    // from its first byte on every run, so each run of a handler replays the same operations.
    std::vector<uint8_t> bytes;
    // The slot number the program was made for, or -1 when it has none.
    int owner = -1;
};

// What a running callback may act on as its own. REMOVE_SELF, CLEAR_SELF and REPLACE_SELF look at
// these fields; replaceSelf checks listener, agent, object, widget and postUpdate in that order,
// and acts on the first one set.
struct Self
{
    // A slot number, not a pointer. removeSelf looks it up in _nodes when it runs, so a freed
    // owner gives null, and a newer node in the same slot is taken as the owner.
    int owner = -1;
    // Set only for contact listeners, by listen. Removal and handler replacement go through this
    // pointer.
    engine::EventListenerPhysicsContact* listener = nullptr;
    // Set by walk. The move callback puts the agent the engine passes in its place before calling.
    engine::NavMeshAgent* agent = nullptr;
    // Set by makeObject for collision and trigger callbacks.
    engine::Physics3DObject* object = nullptr;
    engine::ui::Widget* widget = nullptr;
    // Set by postUpdate. replaceSelf then sets the post-update callback of the main scene's world,
    // whether the callback was made for either world and as pre- or post-update.
    bool postUpdate = false;
};

// Holds the scenes, node slots and budgets of one input. It lives on the stack of
// LLVMFuzzerTestOneInput, and the lambdas it gives the engine capture this.
class Stage
{
public:
    // The three paths name files that LLVMFuzzerTestOneInput writes once per process;
    // NavMesh::create reads them in mesh().
    Stage(engine::Director* director, const std::string& setPath, const std::string& plainGeometry,
          const std::string& linkedGeometry)
        : _director(director), _setPath(setPath), _plainGeometry(plainGeometry), _linkedGeometry(linkedGeometry)
    {
    }

    void run(const uint8_t* data, size_t size)
    {
        // The first reads of every input choose the frame time and then the count of final frames,
        // before any operation is read.
        FuzzedDataProvider in(data, size);
        _frameTime = kFrameTimes[in.ConsumeIntegralInRange<size_t>(0, std::size(kFrameTimes) - 1)];
        int finalFrames = in.ConsumeIntegralInRange<int>(0, kMaxFrames);

        // Two scenes with physics. Only _scene goes to the director; _other is stepped directly by
        // frame().
        _scene = engine::Scene::createWithPhysics();
        _other = engine::Scene::createWithPhysics();
        if (_scene == nullptr || _other == nullptr) {
            std::fprintf(stderr, "SceneOperationsFuzz: no scene with physics\n");
            std::abort();
        }
        // Nothing else holds _other, since the director never runs it, so this reference keeps it
        // alive until tearDown releases it.
        _other->retain();
        // The director switches to the new scene and runs one loop with zero time before the first
        // operation.
        _director->replaceScene(_scene);
        _director->mainLoop(0.0f);

        // An empty Self: at the top level REMOVE_SELF, CLEAR_SELF and REPLACE_SELF find nothing of
        // their own, though REPLACE_SELF still reads its program bytes.
        Self top;
        // Once the bytes run out inside an operation, later reads return defaults: the low end of
        // each range, and false for ConsumeBool. So a cut-off operation still completes, with its
        // smallest choices.
        for (int i = 0; i < kMaxOperations && in.remaining_bytes() > 0; ++i) {
            operation(in, top, 0);
        }
        // e.g. final frames 25 with _frames at 12 runs 18 more, so the input never passes
        // kMaxFrames in all.
        finalFrames = std::min(finalFrames, kMaxFrames - _frames);
        for (int i = 0; i < finalFrames; ++i) {
            frame();
        }
        // Runs every input through the same teardown, whatever state the operations left.
        tearDown();
    }

    // Called from the Tracked destructor through forgetNode. It empties each slot that holds the
    // node, and leaves the others untouched.
    void forget(Node* node)
    {
        for (Node*& slot : _nodes) {
            if (slot == node) {
                slot = nullptr;
            }
        }
    }

private:
    // ---- Reading the program ----

    static float value(FuzzedDataProvider& in)
    {
        // An index into kValues. With no bytes left the index is 0, so exhausted input reads 0.0f.
        const float chosen = kValues[in.ConsumeIntegralInRange<size_t>(0, std::size(kValues) - 1)];
        if (tracing()) {
            std::fprintf(stderr, "    value %g\n", chosen);
        }
        return chosen;
    }
    static float place(FuzzedDataProvider& in)
    {
        // Indexes kPlaces, so 2D positions mostly fall within a few units of each other.
        return kPlaces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPlaces) - 1)];
    }
    static float floor(FuzzedDataProvider& in)
    {
        // Indexes kFloor, which includes points off the floor and NaN.
        return kFloor[in.ConsumeIntegralInRange<size_t>(0, std::size(kFloor) - 1)];
    }
    static Vec2 point(FuzzedDataProvider& in)
    {
        const float x = place(in);
        return Vec2(x, place(in));
    }
    // A point that is mostly a place, sometimes a value of the table.
    static Vec2 anyPoint(FuzzedDataProvider& in)
    {
        // One time in four the coordinates come from kValues, which may be NaN, infinite or huge;
        // otherwise they are ordinary places. With no bytes left, the range read gives 0, and both
        // value reads give index 0, so the point is (0, 0).
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            const float x = value(in);
            return Vec2(x, value(in));
        }
        return point(in);
    }
    // x, then z; the height given.
    static Vec3 floorPoint(FuzzedDataProvider& in, float height = 0.0f)
    {
        const float x = floor(in);
        return Vec3(x, height, floor(in));
    }
    // Width, then height. The arguments of a call are read one by one beforehand throughout: the order in which a
    // compiler evaluates arguments is its own, and a program has to mean the same to every compiler.
    static engine::Size size2(FuzzedDataProvider& in, float (*read)(FuzzedDataProvider&))
    {
        // read is value or place, so one helper gives sizes from either table.
        const float width = read(in);
        return engine::Size(width, read(in));
    }

    CallbackProgram callbackProgram(FuzzedDataProvider& in, int owner)
    {
        CallbackProgram program;
        // The length is read first, then that many bytes, or fewer if the input ends. For example,
        // a length of 5 moves the next 5 bytes into the callback, and the outer program never
        // reads them.
        program.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, kMaxCallbackProgram));
        // Kept beside the bytes; the Self built beside each program carries the same slot.
        program.owner = owner;
        return program;
    }

    // The node in the slot the program names, or null when that slot is empty.
    Node* node(FuzzedDataProvider& in) { return _nodes[in.ConsumeIntegralInRange<size_t>(0, kMaxNodes - 1)]; }

    // Null for an empty slot, and null when the component under that name has another type, so
    // callers need only one check.
    template <class T> T* component(Node* node, const std::string& name)
    {
        return node != nullptr ? dynamic_cast<T*>(node->getComponent(name)) : nullptr;
    }

    engine::PhysicsBody* body(FuzzedDataProvider& in)
    {
        // Null when the slot is empty or the node has no body.
        Node* carrier = node(in);
        return carrier != nullptr ? carrier->getPhysicsBody() : nullptr;
    }

    engine::NavMeshAgent* agent(FuzzedDataProvider& in)
    {
        return component<engine::NavMeshAgent>(node(in), engine::NavMeshAgent::getNavMeshAgentComponentName());
    }

    engine::Physics3DComponent* solid(FuzzedDataProvider& in)
    {
        return component<engine::Physics3DComponent>(node(in), engine::Physics3DComponent::componentName());
    }

    // A joint of a body the program names.
    engine::PhysicsJoint* joint(FuzzedDataProvider& in)
    {
        // The body is read before the index, and both are always read, so the bytes after them
        // mean the same thing whether or not the body exists.
        engine::PhysicsBody* holder = body(in);
        const size_t which = in.ConsumeIntegralInRange<size_t>(0, 7);
        if (holder == nullptr || holder->getJoints().empty()) {
            return nullptr;
        }
        // The read index wraps over the body's joints: 5 with two joints picks index 1.
        return holder->getJoints()[which % holder->getJoints().size()];
    }

    // Where a new node goes: the scene, the other world's scene or a node of the program.
    Node* parent(FuzzedDataProvider& in)
    {
        // Choices 0 to 2 give the main scene (half the time), 3 gives the second scene, and 4 and
        // 5 give a slot's node, falling back to the main scene when that slot is empty. A slot is
        // read only for 4 and 5.
        const int choice = in.ConsumeIntegralInRange<int>(0, 5);
        if (choice < 3) {
            return _scene;
        }
        if (choice == 3) {
            return _other;
        }
        Node* chosen = node(in);
        return chosen != nullptr ? chosen : _scene;
    }

    // The slot a new node takes: a free one, or none when all are taken.
    int freeSlot()
    {
        // The lowest free slot first, so slot numbers are reused as soon as nodes go.
        for (int i = 0; i < kMaxNodes; ++i) {
            if (_nodes[static_cast<size_t>(i)] == nullptr) {
                return i;
            }
        }
        return -1;
    }

    // Gives the new node a slot, when one is free.
    int keep(Node* made)
    {
        // -1 when all slots are taken; the node is then used but never named by the program.
        const int slot = freeSlot();
        if (slot >= 0) {
            _nodes[static_cast<size_t>(slot)] = made;
        }
        return slot;
    }

    // ---- Operations ----

    enum Operation : int {
        // The order here has to match kOperationNames: trace output and QELT_FUZZ_SKIP find an
        // operation by this index.
        NEW_BODY,
        ADD_SHAPE,
        REMOVE_SHAPE,
        NEW_JOINT,
        SET_JOINT,
        REMOVE_JOINT,
        SET_BODY,
        BODY_TO_WORLD,
        LISTEN,
        STOP_LISTENING,
        POST_UPDATE,
        WORLD_SETTINGS,
        QUERY,
        NEW_WALKER,
        WALK,
        SET_WALKER,
        NEW_POST,
        SET_POST,
        MESH,
        NEW_SOLID,
        SET_SOLID,
        SWAP_OBJECT,
        NEW_LAYOUT,
        FOCUS,
        NEW_GROUP,
        REMOVE_NODE,
        REMOVE_CHILDREN,
        MOVE_NODE,
        SET_NODE,
        REMOVE_COMPONENT,
        REMOVE_SELF,
        CLEAR_SELF,
        REPLACE_SELF,
        STEP,
        OPERATION_COUNT
    };
    // Checks only that the two lists are the same length, not that their names match their
    // entries.
    static_assert(std::size(kOperationNames) == OPERATION_COUNT);

    void operation(FuzzedDataProvider& in, const Self& self, int depth)
    {
        // The operation code is read first. A skipped operation returns before tracing and reads
        // nothing more.
        const int code = in.ConsumeIntegralInRange<int>(0, OPERATION_COUNT - 1);
        if (_skip[static_cast<size_t>(code)]) {
            return;
        }
        if (tracing()) {
            // Indented two spaces per callback depth, so nested callback operations stand under
            // the operation whose step set them off.
            std::fprintf(stderr, "%*s%s (frame %d)\n", 2 * depth, "", kOperationNames[code], _frames);
        }
        // Nodes are made only while a slot is free: a callback that makes nodes, met again by the contacts those
        // make, would otherwise fill the scene and slow every step.
        const bool makesNode = code == NEW_BODY || code == NEW_WALKER || code == NEW_POST || code == NEW_SOLID ||
                               code == NEW_LAYOUT || code == NEW_GROUP;
        // Checked before any other read, so on a full stage a node-making operation consumes only
        // its code byte.
        if (makesNode && freeSlot() < 0) {
            return;
        }
        switch (code) {
        case NEW_BODY:
            newBody(in);
            break;
        case ADD_SHAPE:
            // When the slot holds no body, the shape is still made, so its bytes are read all the
            // same.
            if (engine::PhysicsBody* target = body(in)) {
                if (engine::PhysicsShape* shape = makeShape(in)) {
                    target->addShape(shape, in.ConsumeBool());
                }
            } else {
                makeShape(in);
            }
            break;
        case REMOVE_SHAPE:
            if (engine::PhysicsBody* target = body(in)) {
                // Both choices are read before either is used. Without all, only the first shape
                // goes.
                const bool all = in.ConsumeBool();
                const bool reduce = in.ConsumeBool();
                if (all) {
                    target->removeAllShapes(reduce);
                } else if (engine::PhysicsShape* shape = target->getFirstShape()) {
                    target->removeShape(shape, reduce);
                }
            }
            break;
        case NEW_JOINT:
            newJoint(in);
            break;
        case SET_JOINT:
            setJoint(in);
            break;
        case REMOVE_JOINT:
            if (engine::PhysicsJoint* chosen = joint(in)) {
                // 0 removes and destroys the joint, 1 takes it out of its world and puts it back,
                // 2 flips its switch, and 3 acts on every joint of its world.
                const int way = in.ConsumeIntegralInRange<int>(0, 3);
                if (tracing()) {
                    std::fprintf(stderr, "    way %d, joint %s a world\n", way,
                                 chosen->getWorld() != nullptr ? "in" : "out of");
                }
                switch (way) {
                case 0:
                    // A joint that is in no world is left alone here.
                    if (chosen->getWorld() != nullptr) {
                        chosen->getWorld()->removeJoint(chosen, true);
                    }
                    break;
                case 1: {
                    // Out of its world without being destroyed, and given back to it: a joint out of every world
                    // belongs to whoever holds it, and the program holds none.
                    engine::PhysicsWorld* from = chosen->getWorld();
                    chosen->removeFromWorld();
                    if (from != nullptr) {
                        from->addJoint(chosen);
                    }
                    break;
                }
                case 2:
                    // switchJoint puts a joint that was switched off back into its world.
                    switchJoint(chosen, !chosen->isEnabled());
                    break;
                default:
                    if (engine::PhysicsWorld* from = chosen->getWorld()) {
                        if (in.ConsumeBool()) {
                            from->removeAllJoints(true);
                        } else {
                            // Not destroyed, the joints are no longer the world's: they go back to it, as above.
                            const std::vector<engine::PhysicsJoint*> joints = from->getAllJoints();
                            from->removeAllJoints(false);
                            for (engine::PhysicsJoint* each : joints) {
                                from->addJoint(each);
                            }
                        }
                    }
                    break;
                }
            }
            break;
        case SET_BODY:
            setBody(in);
            break;
        case BODY_TO_WORLD:
            if (engine::PhysicsBody* target = body(in)) {
                switch (in.ConsumeIntegralInRange<int>(0, 2)) {
                case 0:
                    // Moves the body to the second world whatever scene its node is in; case 1
                    // brings it to the main world.
                    _other->getPhysicsWorld()->addBody(target);
                    break;
                case 1:
                    _scene->getPhysicsWorld()->addBody(target);
                    break;
                default:
                    target->removeFromWorld();
                    break;
                }
            }
            break;
        case LISTEN:
            listen(in);
            break;
        case STOP_LISTENING:
            // Removes every contact listener, those made by listen included. _listeners is not
            // lowered, so the cap of 16 holds for the whole input.
            _director->getEventDispatcher()->removeCustomEventListeners(engine::PhysicsContact::EVENT_NAME);
            break;
        case POST_UPDATE:
            postUpdate(in);
            break;
        case WORLD_SETTINGS:
            worldSettings(in);
            break;
        case QUERY:
            query(in);
            break;
        case NEW_WALKER:
            newWalker(in);
            break;
        case WALK:
            walk(in);
            break;
        case SET_WALKER:
            setWalker(in);
            break;
        case NEW_POST:
            newPost(in);
            break;
        case SET_POST:
            if (auto* post = component<engine::NavMeshObstacle>(
                    node(in), engine::NavMeshObstacle::getNavMeshObstacleComponentName())) {
                // Radius, height and flag are read only when the slot holds an obstacle.
                post->setRadius(value(in));
                post->setHeight(value(in));
                post->setSyncFlag(in.ConsumeIntegralInRange<int>(0, 3));
            }
            break;
        case MESH:
            mesh(in);
            break;
        case NEW_SOLID:
            newSolid(in);
            break;
        case SET_SOLID:
            setSolid(in);
            break;
        case SWAP_OBJECT:
            if (engine::Physics3DComponent* target = solid(in)) {
                // The bool chooses a new object, made for the component's owner, or no object at
                // all.
                target->setPhysics3DObject(in.ConsumeBool() ? makeObject(in, target->getOwner()) : nullptr);
            }
            break;
        case NEW_LAYOUT:
            newLayout(in);
            break;
        case FOCUS:
            focus(in);
            break;
        case NEW_GROUP: {
            // The group is kept in a slot before its parent is read.
            Node* group = makeNode();
            group->setPosition(point(in));
            keep(group);
            parent(in)->addChild(group);
            break;
        }
        case REMOVE_NODE:
            if (Node* target = node(in)) {
                target->removeFromParent();
            }
            break;
        case REMOVE_CHILDREN: {
            // true names a slot, and an empty slot does nothing; false empties the main scene.
            Node* target = in.ConsumeBool() ? node(in) : _scene;
            if (target != nullptr) {
                target->removeAllChildren();
            }
            break;
        }
        case MOVE_NODE:
            if (Node* target = node(in)) {
                Node* to = parent(in);
                // Guards against adding a node to itself or to one of its own descendants, which
                // would make a loop in the tree.
                if (to != target && !isAncestor(target, to)) {
                    // The removal runs handlers (separate listeners, exit handlers) that may let go of either node.
                    target->retain();
                    to->retain();
                    target->removeFromParent();
                    // Added to the new parent before either release, so the counts never reach
                    // zero between the removal and the addition.
                    to->addChild(target);
                    to->release();
                    target->release();
                }
            }
            break;
        case SET_NODE:
            if (Node* target = node(in)) {
                switch (in.ConsumeIntegralInRange<int>(0, 4)) {
                case 0:
                    // anyPoint may give NaN or infinite coordinates.
                    target->setPosition(anyPoint(in));
                    break;
                case 1:
                    target->setScale(value(in));
                    break;
                case 2:
                    target->setRotation(value(in));
                    break;
                case 3:
                    // The height argument is read first, then x and z inside floorPoint.
                    target->setPosition3D(floorPoint(in, value(in)));
                    break;
                default:
                    target->setVisible(in.ConsumeBool());
                    break;
                }
            }
            break;
        case REMOVE_COMPONENT:
            if (Node* target = node(in)) {
                if (in.ConsumeBool()) {
                    // true drops every component; otherwise only the body, or if there is none the
                    // walker, and other components stay.
                    target->removeAllComponents();
                } else if (engine::PhysicsBody* own = target->getPhysicsBody()) {
                    target->removeComponent(own);
                } else if (auto* walker = component<engine::NavMeshAgent>(
                               target, engine::NavMeshAgent::getNavMeshAgentComponentName())) {
                    target->removeComponent(walker);
                }
            }
            break;
        case REMOVE_SELF:
            removeSelf(in, self);
            break;
        case CLEAR_SELF:
            replaceSelf(in, self, false);
            break;
        case REPLACE_SELF:
            replaceSelf(in, self, true);
            break;
        case STEP:
            // Frames are stepped by the program itself only, never from inside a callback.
            if (depth == 0) {
                const int frames = in.ConsumeIntegralInRange<int>(1, 4);
                // From 1 to 4 frames, and never past kMaxFrames: with 28 frames gone, a request
                // for 4 runs 2.
                for (int i = 0; i < frames && _frames < kMaxFrames; ++i) {
                    frame();
                }
            }
            break;
        default:
            break;
        }
    }

    // Walks up from of through its parents; it also returns true when node equals of.
    static bool isAncestor(const Node* node, const Node* of)
    {
        for (const Node* up = of; up != nullptr; up = up->getParent()) {
            if (up == node) {
                return true;
            }
        }
        return false;
    }

    // Runs a callback's program, within the budgets.
    void call(const CallbackProgram& program, const Self& self)
    {
        // When over the nesting depth, over the operation budget or tearing down, a callback runs
        // nothing and returns at once. The budget counts across every callback of the input and is
        // never reset.
        if (_depth >= kMaxCallbackDepth || _callbackOperations >= kMaxCallbackOperations || _tearingDown) {
            return;
        }
        // Raised before the program runs, so callbacks it sets off see the deeper level.
        ++_depth;
        // Copied: the callback may replace the handler that holds them.
        const std::vector<uint8_t> bytes = program.bytes;
        const Self mine = self;
        // A fresh reader on each call, so each run starts from byte 0 of the program.
        FuzzedDataProvider in(bytes.data(), bytes.size());
        // At most three operations, and fewer when the program's bytes run out or the shared
        // budget is used up part way.
        for (int i = 0;
             i < kOperationsPerCallback && in.remaining_bytes() > 0 && _callbackOperations < kMaxCallbackOperations;
             ++i) {
            ++_callbackOperations;
            // The raised depth goes with each operation, so STEP refuses to run and traces are
            // indented.
            operation(in, mine, _depth);
        }
        --_depth;
    }

    // ---- 2D physics ----

    engine::PhysicsMaterial material(FuzzedDataProvider& in)
    {
        // Half the time the default; otherwise density, restitution and friction are read from the
        // table, in that order.
        if (in.ConsumeBool()) {
            return engine::PHYSICSBODY_MATERIAL_DEFAULT;
        }
        engine::PhysicsMaterial made;
        made.density = value(in);
        made.restitution = value(in);
        made.friction = value(in);
        return made;
    }

    std::vector<Vec2> polygon(FuzzedDataProvider& in)
    {
        std::vector<Vec2> points;
        // The count is read before the square choice, so its byte is used even when the square is
        // taken.
        const int count = in.ConsumeIntegralInRange<int>(0, 6);
        // A fair share are a plain square, which every shape kind takes.
        if (in.ConsumeBool()) {
            // A 10 by 10 square around the origin.
            return {Vec2(-5, -5), Vec2(5, -5), Vec2(5, 5), Vec2(-5, 5)};
        }
        for (int i = 0; i < count; ++i) {
            // From 0 to 6 points, so shapes may get no points, one point, or points that are NaN.
            points.push_back(anyPoint(in));
        }
        return points;
    }

    engine::PhysicsShape* makeShape(FuzzedDataProvider& in)
    {
        // The kind is read before the material, and the material is read for every kind.
        const int kind = in.ConsumeIntegralInRange<int>(0, 6);
        const engine::PhysicsMaterial stuff = material(in);
        switch (kind) {
        case 0: {
            // Half the time a radius of 5; otherwise any table value, zero and NaN included.
            const float radius = in.ConsumeBool() ? 5.0f : value(in);
            return engine::PhysicsShapeCircle::create(radius, stuff, anyPoint(in));
        }
        case 1: {
            // size2 with value gives width and height from the table, so boxes may have zero,
            // negative or infinite sides.
            const engine::Size size = in.ConsumeBool() ? engine::Size(10, 10) : size2(in, value);
            const Vec2 offset = anyPoint(in);
            // The rotation choice is the only read among the arguments, so the order of reads is
            // fixed.
            return engine::PhysicsShapeBox::create(size, stuff, offset, in.ConsumeBool() ? 0.0f : value(in));
        }
        case 2: {
            const std::vector<Vec2> points = polygon(in);
            const Vec2 offset = anyPoint(in);
            return engine::PhysicsShapePolygon::create(points.data(), static_cast<int>(points.size()), stuff, offset,
                                                       in.ConsumeBool() ? 0.0f : value(in));
        }
        case 3: {
            const Vec2 a = anyPoint(in);
            const Vec2 b = anyPoint(in);
            return engine::PhysicsShapeEdgeSegment::create(a, b, stuff, in.ConsumeBool() ? 1.0f : value(in));
        }
        case 4: {
            // Edge boxes take their sides from kPlaces, -6 and 200 included.
            const engine::Size size = size2(in, place);
            const float border = in.ConsumeBool() ? 1.0f : value(in);
            // The border is read into a local first, so the offset point is read after it.
            return engine::PhysicsShapeEdgeBox::create(size, stuff, border, anyPoint(in));
        }
        case 5: {
            const std::vector<Vec2> points = polygon(in);
            return engine::PhysicsShapeEdgePolygon::create(points.data(), static_cast<int>(points.size()), stuff,
                                                           in.ConsumeBool() ? 1.0f : value(in));
        }
        default: {
            const std::vector<Vec2> points = polygon(in);
            return engine::PhysicsShapeEdgeChain::create(points.data(), static_cast<int>(points.size()), stuff,
                                                         in.ConsumeBool() ? 1.0f : value(in));
        }
        }
    }

    void newBody(FuzzedDataProvider& in)
    {
        // The node is made and placed before the body kind is read.
        Node* carrier = makeNode();
        carrier->setPosition(point(in));
        engine::PhysicsBody* made = nullptr;
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            // Fixed sizes keep most bodies of ordinary size.
            made = engine::PhysicsBody::createBox(engine::Size(10, 10));
            break;
        case 1:
            made = engine::PhysicsBody::createCircle(5.0f);
            break;
        default: {
            // The first table value is read into a local, so it always comes before the second.
            const float mass = value(in);
            made = engine::PhysicsBody::create(mass, value(in));
        }
            // A body made this way has only the shape added here, when makeShape gives one.
            if (engine::PhysicsShape* shape = makeShape(in)) {
                made->addShape(shape);
            }
            break;
        }
        if (made == nullptr) {
            return;
        }
        // Three times in four dynamic; exhausted input reads 0 and gives a static body.
        made->setDynamic(in.ConsumeIntegralInRange<int>(0, 3) != 0);
        // Every contact is reported, so that the listeners hear them.
        made->setContactTestBitmask(-1);
        Node* into = parent(in);
        // Mostly into the tree first, so that the body joins the world of its node's scene when attached.
        if (in.ConsumeIntegralInRange<int>(0, 3) != 0) {
            into->addChild(carrier);
            carrier->addComponent(made);
        } else {
            carrier->addComponent(made);
            into->addChild(carrier);
        }
        // Kept after it is attached; the check at the start of the operation found a free slot.
        keep(carrier);
    }

    // A joint's values and points from the tables; with "extreme joint values" in QELT_FUZZ_SKIP they stay finite
    // and within a million (the same bytes read), for looking past the library's stops on such values.
    float tame(float number) const
    {
        // Unchanged unless QELT_FUZZ_SKIP names extreme joint values.
        if (!_tameJoints) {
            return number;
        }
        // NaN becomes 0, and everything else is clamped: infinity and float max become 1e6, and
        // negative infinity becomes -1e6.
        return std::isnan(number) ? 0.0f : std::clamp(number, -1e6f, 1e6f);
    }
    float jointValue(FuzzedDataProvider& in) const { return tame(value(in)); }
    Vec2 jointPoint(FuzzedDataProvider& in) const
    {
        const Vec2 chosen = anyPoint(in);
        return Vec2(tame(chosen.x), tame(chosen.y));
    }

    void newJoint(FuzzedDataProvider& in)
    {
        // Both bodies and the kind are read before the null check, so an empty slot consumes the
        // same bytes as a full one.
        engine::PhysicsBody* a = body(in);
        // Now and then a joint from a body to itself.
        engine::PhysicsBody* b = in.ConsumeIntegralInRange<int>(0, 5) == 0 ? a : body(in);
        const int kind = in.ConsumeIntegralInRange<int>(0, 10);
        if (a == nullptr || b == nullptr) {
            return;
        }
        if (tracing()) {
            std::fprintf(stderr, "    joint of kind %d%s\n", kind, a == b ? " from a body to itself" : "");
        }
        engine::PhysicsJoint* made = nullptr;
        switch (kind) {
        case 0:
            // Each kind reads its points and numbers into locals first, so bytes are read in the
            // order listed.
            made = engine::PhysicsJointFixed::construct(a, b, jointPoint(in));
            break;
        case 1:
            if (in.ConsumeBool()) {
                made = engine::PhysicsJointPin::construct(a, b, jointPoint(in));
            } else {
                const Vec2 first = jointPoint(in);
                made = engine::PhysicsJointPin::construct(a, b, first, jointPoint(in));
            }
            break;
        case 2: {
            const Vec2 first = jointPoint(in);
            const Vec2 second = jointPoint(in);
            const float min = jointValue(in);
            made = engine::PhysicsJointLimit::construct(a, b, first, second, min, jointValue(in));
            break;
        }
        case 3: {
            const Vec2 first = jointPoint(in);
            made = engine::PhysicsJointDistance::construct(a, b, first, jointPoint(in));
            break;
        }
        case 4: {
            const Vec2 first = jointPoint(in);
            const Vec2 second = jointPoint(in);
            const float stiffness = jointValue(in);
            made = engine::PhysicsJointSpring::construct(a, b, first, second, stiffness, jointValue(in));
            break;
        }
        case 5: {
            const Vec2 grooveA = jointPoint(in);
            const Vec2 grooveB = jointPoint(in);
            made = engine::PhysicsJointGroove::construct(a, b, grooveA, grooveB, jointPoint(in));
            break;
        }
        case 6: {
            const float stiffness = jointValue(in);
            made = engine::PhysicsJointRotarySpring::construct(a, b, stiffness, jointValue(in));
            break;
        }
        case 7: {
            const float min = jointValue(in);
            made = engine::PhysicsJointRotaryLimit::construct(a, b, min, jointValue(in));
            break;
        }
        case 8: {
            const float phase = jointValue(in);
            made = engine::PhysicsJointRatchet::construct(a, b, phase, jointValue(in));
            break;
        }
        case 9: {
            const float phase = jointValue(in);
            made = engine::PhysicsJointGear::construct(a, b, phase, jointValue(in));
            break;
        }
        default:
            made = engine::PhysicsJointMotor::construct(a, b, jointValue(in));
            break;
        }
        if (made == nullptr) {
            return;
        }
        // The collision choice is read after the joint is made, and only when a joint was made.
        made->setCollisionEnable(in.ConsumeBool());
        // The world of the first body, or the main world when that body is in none; one time in
        // five the second world instead.
        engine::PhysicsWorld* world = a->getWorld() != nullptr ? a->getWorld() : _scene->getPhysicsWorld();
        if (in.ConsumeIntegralInRange<int>(0, 4) == 0) {
            world = _other->getPhysicsWorld();
        }
        world->addJoint(made);
        // A joint that cannot enter the world it was given (its bodies are not both there) stays its maker's, which
        // holds on to nothing: the world destroys it at once, while it is still only waiting to enter.
        if (a->getWorld() != world || b->getWorld() != world) {
            world->removeJoint(made, true);
        }
    }

    // Through its switch. Switched off, a joint leaves its world and its bodies' lists without being destroyed, and
    // a world it no longer has cannot take it back when it is switched on again: out of every world it is its
    // holder's, and the program holds none, so it goes back to its world here.
    static void switchJoint(engine::PhysicsJoint* joint, bool enable)
    {
        engine::PhysicsWorld* from = joint->getWorld();
        joint->setEnable(enable);
        // Inside a step the joint still names its world until the step ends; the addition cancels the removal.
        if (from != nullptr && !joint->isEnabled()) {
            from->addJoint(joint);
        }
    }

    void setJoint(FuzzedDataProvider& in)
    {
        // All four reads come before the null check, so a missing joint uses the same bytes.
        engine::PhysicsJoint* chosen = joint(in);
        const int what = in.ConsumeIntegralInRange<int>(0, 7);
        const float number = jointValue(in);
        const Vec2 at = jointPoint(in);
        if (chosen == nullptr) {
            return;
        }
        // 0 sets the force limit and 1 flips the switch; NaN, 0 and negatives switch it off. 2 to
        // 7 go to the setters of the joint's type.
        switch (what) {
        case 0:
            chosen->setMaxForce(number);
            return;
        case 1:
            switchJoint(chosen, number > 0.0f);
            return;
        default:
            break;
        }
        // The first type that matches wins. Fixed and pin joints have no setters here, so for 2 to
        // 7 they are left as they are.
        if (auto* limit = dynamic_cast<engine::PhysicsJointLimit*>(chosen)) {
            // what runs from 2 to 7, so even values set the minimum and odd values the maximum.
            what % 2 == 0 ? limit->setMin(number) : limit->setMax(number);
            limit->setAnchr1(at);
        } else if (auto* distance = dynamic_cast<engine::PhysicsJointDistance*>(chosen)) {
            distance->setDistance(number);
        } else if (auto* spring = dynamic_cast<engine::PhysicsJointSpring*>(chosen)) {
            // what modulo 3 picks stiffness, damping or rest length: 5 gives 2, the rest length.
            what % 3 == 0 ? spring->setStiffness(number)
                          : (what % 3 == 1 ? spring->setDamping(number) : spring->setRestLength(number));
            spring->setAnchr2(at);
        } else if (auto* groove = dynamic_cast<engine::PhysicsJointGroove*>(chosen)) {
            what % 2 == 0 ? groove->setGrooveA(at) : groove->setGrooveB(at);
            groove->setAnchr2(at);
        } else if (auto* rotarySpring = dynamic_cast<engine::PhysicsJointRotarySpring*>(chosen)) {
            what % 3 == 0 ? rotarySpring->setStiffness(number)
                          : (what % 3 == 1 ? rotarySpring->setDamping(number) : rotarySpring->setRestAngle(number));
        } else if (auto* rotaryLimit = dynamic_cast<engine::PhysicsJointRotaryLimit*>(chosen)) {
            what % 2 == 0 ? rotaryLimit->setMin(number) : rotaryLimit->setMax(number);
        } else if (auto* ratchet = dynamic_cast<engine::PhysicsJointRatchet*>(chosen)) {
            what % 3 == 0 ? ratchet->setAngle(number)
                          : (what % 3 == 1 ? ratchet->setPhase(number) : ratchet->setRatchet(number));
        } else if (auto* gear = dynamic_cast<engine::PhysicsJointGear*>(chosen)) {
            what % 2 == 0 ? gear->setRatio(number) : gear->setPhase(number);
        } else if (auto* motor = dynamic_cast<engine::PhysicsJointMotor*>(chosen)) {
            motor->setRate(number);
        }
    }

    void setBody(FuzzedDataProvider& in)
    {
        engine::PhysicsBody* target = body(in);
        // Fourteen choices; the number and point are read before the null check.
        const int what = in.ConsumeIntegralInRange<int>(0, 13);
        const float number = value(in);
        const Vec2 at = anyPoint(in);
        if (target == nullptr) {
            return;
        }
        switch (what) {
        case 0:
            target->setVelocity(at);
            break;
        case 1:
            target->setVelocityLimit(number);
            break;
        case 2:
            target->setAngularVelocityLimit(number);
            break;
        case 3:
            target->setAngularVelocity(number);
            break;
        case 4:
            target->setMass(number);
            break;
        case 5:
            target->setMoment(number);
            break;
        case 6:
            // NaN, zero and negatives all give false.
            target->setDynamic(number > 0.0f);
            break;
        case 7:
            target->setEnabled(number > 0.0f);
            break;
        case 8:
            target->setGravityEnable(number > 0.0f);
            break;
        case 9:
            // The point is the impulse and both components of the number make the second argument.
            target->applyImpulse(at, Vec2(number, number));
            break;
        case 10:
            target->setLinearDamping(number);
            target->setAngularDamping(number);
            break;
        case 11:
            target->setRotationEnable(number > 0.0f);
            target->setResting(number < 0.0f);
            break;
        case 12:
            target->setPositionOffset(at);
            target->setRotationOffset(number);
            break;
        default:
            // The masks and group come from signs: a point of (4, -6) gives a collision mask of -1
            // and group -1.
            target->setCategoryBitmask(number > 0.0f ? -1 : 0x0f);
            target->setCollisionBitmask(at.x > 0.0f ? -1 : 0);
            target->setGroup(at.y > 0.0f ? 1 : (at.y < 0.0f ? -1 : 0));
            break;
        }
    }

    void listen(FuzzedDataProvider& in)
    {
        // Bits 1, 2, 4 and 8 add begin, pre-solve, post-solve and separate handlers: 5 gives begin
        // and post-solve.
        const int phases = in.ConsumeIntegralInRange<int>(0, 15);
        // Owner, program and answer are read before the cap is checked, so a refused listener uses
        // the same bytes.
        const int owner = in.ConsumeIntegralInRange<int>(0, kMaxNodes - 1);
        const CallbackProgram program = callbackProgram(in, owner);
        const bool answer = in.ConsumeBool();
        // Counted even when refused, so after 16 listeners every later LISTEN only reads.
        if (++_listeners > kMaxListeners) {
            return;
        }
        auto* listener = engine::EventListenerPhysicsContact::create();
        Self self;
        self.owner = owner;
        self.listener = listener;
        if ((phases & 1) != 0) {
            // Each handler holds its own copy of the program and Self, and the Stage through this.
            listener->onContactBegin = [this, program, self, answer](engine::PhysicsContact&) {
                call(program, self);
                // The same answer on every call of this listener.
                return answer;
            };
        }
        if ((phases & 2) != 0) {
            listener->onContactPreSolve = [this, program, self, answer](engine::PhysicsContact&,
                                                                        engine::PhysicsContactPreSolve& solve) {
                // Set before the program runs, so the program sees a contact already changed.
                solve.setRestitution(2.0f);
                call(program, self);
                return answer;
            };
        }
        if ((phases & 4) != 0) {
            listener->onContactPostSolve = [this, program, self](engine::PhysicsContact&,
                                                                 const engine::PhysicsContactPostSolve&) {
                call(program, self);
            };
        }
        if ((phases & 8) != 0) {
            listener->onContactSeparate = [this, program, self](engine::PhysicsContact&) { call(program, self); };
        }
        if (phases == 0) {
            // A listener with nothing to call is refused; one that answers every begin takes its place.
            listener->onContactBegin = [](engine::PhysicsContact&) { return true; };
        }
        // Priority 1 plus the phases, so listeners with the same phases share a priority: phases 3
        // gives 4.
        _director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1 + phases);
    }

    void postUpdate(FuzzedDataProvider& in)
    {
        // The bool picks the main world or the second one.
        engine::PhysicsWorld* world = in.ConsumeBool() ? _scene->getPhysicsWorld() : _other->getPhysicsWorld();
        const int how = in.ConsumeIntegralInRange<int>(0, 2);
        // 0 clears only the post-update callback; a pre-update callback stays.
        if (how == 0) {
            world->setPostUpdateCallback(nullptr);
            return;
        }
        Self self;
        self.postUpdate = true;
        self.owner = in.ConsumeIntegralInRange<int>(0, kMaxNodes - 1);
        const CallbackProgram program = callbackProgram(in, self.owner);
        // One callback for either slot; how 1 makes it post-update and 2 pre-update.
        auto callback = [this, program, self]() { call(program, self); };
        if (how == 1) {
            world->setPostUpdateCallback(callback);
        } else {
            world->setPreUpdateCallback(callback);
        }
    }

    void worldSettings(FuzzedDataProvider& in)
    {
        engine::PhysicsWorld* world = in.ConsumeBool() ? _scene->getPhysicsWorld() : _other->getPhysicsWorld();
        const int what = in.ConsumeIntegralInRange<int>(0, 6);
        // Read for every choice, whether or not the choice uses it; for gravity it is x, and a
        // second value gives y.
        const float number = value(in);
        switch (what) {
        case 0:
            world->setGravity(Vec2(number, value(in)));
            break;
        case 1:
            world->setSpeed(number);
            break;
        case 2:
            // From -1 to 4, so zero and negative counts reach the world.
            world->setSubsteps(in.ConsumeIntegralInRange<int>(-1, 4));
            break;
        case 3:
            world->setUpdateRate(in.ConsumeIntegralInRange<int>(-1, 4));
            break;
        case 4:
            world->setFixedUpdateRate(in.ConsumeIntegralInRange<int>(-1, 120));
            break;
        case 5:
            world->setAutoStep(in.ConsumeBool());
            // With auto-step off, the world is stepped once here with the frame time, which may be
            // inside a callback.
            if (!world->isAutoStep()) {
                world->step(_frameTime);
            }
            break;
        default:
            // Any mask from 0 up to all of the world's draw bits.
            world->setDebugDrawMask(in.ConsumeIntegralInRange<int>(0, engine::PhysicsWorld::DEBUGDRAW_ALL));
            break;
        }
    }

    void query(FuzzedDataProvider& in)
    {
        // Every read is made before the query, so each kind uses the same bytes up to its switch.
        engine::PhysicsWorld* world = in.ConsumeBool() ? _scene->getPhysicsWorld() : _other->getPhysicsWorld();
        const int kind = in.ConsumeIntegralInRange<int>(0, 3);
        const Vec2 from = anyPoint(in);
        const Vec2 to = anyPoint(in);
        Self self;
        self.owner = in.ConsumeIntegralInRange<int>(0, kMaxNodes - 1);
        const CallbackProgram program = callbackProgram(in, self.owner);
        const bool more = in.ConsumeBool();
        switch (kind) {
        case 0:
            world->rayCast(
                [this, &program, &self, more](engine::PhysicsWorld&, const engine::PhysicsRayCastInfo&, void*) {
                    call(program, self);
                    // The same answer for every hit.
                    return more;
                },
                from, to, nullptr);
            break;
        case 1:
            world->queryRect(
                [this, &program, &self, more](engine::PhysicsWorld&, engine::PhysicsShape&, void*) {
                    call(program, self);
                    return more;
                },
                engine::Rect(from.x, from.y, to.x, to.y), nullptr);
            break;
        case 2:
            world->queryPoint(
                [this, &program, &self, more](engine::PhysicsWorld&, engine::PhysicsShape&, void*) {
                    call(program, self);
                    return more;
                },
                from, nullptr);
            break;
        default:
            // Results are looked up and dropped; only the lookups run.
            world->getShapes(from);
            world->getShape(to);
            break;
        }
    }

    // ---- Navigation ----

    engine::NavMeshAgentParam walkerParam(FuzzedDataProvider& in)
    {
        // Half the time the default parameters; otherwise one group of fields changes.
        engine::NavMeshAgentParam param;
        if (in.ConsumeBool()) {
            return param;
        }
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            param.radius = value(in);
            break;
        case 1:
            param.height = value(in);
            break;
        case 2:
            param.maxSpeed = value(in);
            param.maxAcceleration = value(in);
            break;
        case 3:
            param.collisionQueryRange = value(in);
            param.pathOptimizationRange = value(in);
            break;
        case 4:
            param.separationWeight = value(in);
            break;
        default:
            // Raw bytes from 0 to 255, with no range of valid flags or types.
            param.updateFlags = in.ConsumeIntegral<uint8_t>();
            param.obstacleAvoidanceType = in.ConsumeIntegral<uint8_t>();
            param.queryFilterType = in.ConsumeIntegral<uint8_t>();
            break;
        }
        return param;
    }

    void newWalker(FuzzedDataProvider& in)
    {
        // The parameters are read first; if no agent is made, no more bytes are read.
        engine::NavMeshAgent* walker = engine::NavMeshAgent::create(walkerParam(in));
        if (walker == nullptr) {
            return;
        }
        Node* carrier = makeNode();
        carrier->setPosition3D(floorPoint(in));
        carrier->addComponent(walker);
        walker->setAutoTraverseOffMeshLink(in.ConsumeBool());
        keep(carrier);
        // Placed, kept and given its component before it joins a parent.
        parent(in)->addChild(carrier);
    }

    void walk(FuzzedDataProvider& in)
    {
        engine::NavMeshAgent* walker = agent(in);
        const Vec3 to = floorPoint(in);
        // 0 moves with no callback and reads no program; 1 and 2 both move with one.
        const int how = in.ConsumeIntegralInRange<int>(0, 2);
        Self self;
        self.owner = in.ConsumeIntegralInRange<int>(0, kMaxNodes - 1);
        const CallbackProgram program = how == 0 ? CallbackProgram{} : callbackProgram(in, self.owner);
        if (walker == nullptr) {
            return;
        }
        self.agent = walker;
        if (how == 0) {
            walker->move(to);
            return;
        }
        // The agent the engine passes replaces the stored one, so the program acts on the agent
        // that is moving.
        walker->move(to, [this, program, self](engine::NavMeshAgent* moving, float) {
            Self mine = self;
            mine.agent = moving;
            call(program, mine);
        });
    }

    void setWalker(FuzzedDataProvider& in)
    {
        engine::NavMeshAgent* walker = agent(in);
        // Ten choices; the number is read even for pause, resume, stop and the link calls.
        const int what = in.ConsumeIntegralInRange<int>(0, 9);
        const float number = value(in);
        if (walker == nullptr) {
            return;
        }
        switch (what) {
        case 0:
            walker->pause();
            break;
        case 1:
            walker->resume();
            break;
        case 2:
            walker->stop();
            break;
        case 3:
            walker->setRadius(number);
            break;
        case 4:
            walker->setHeight(number);
            break;
        case 5:
            walker->setMaxSpeed(number);
            walker->setMaxAcceleration(number);
            break;
        case 6:
            walker->setSeparationWeight(number);
            // what is 6 in this case, so type 6 is always passed.
            walker->setObstacleAvoidanceType(static_cast<uint8_t>(what));
            break;
        case 7:
            walker->completeOffMeshLink();
            walker->getCurrentOffMeshLinkData();
            break;
        case 8:
            // Flag 3 or 1 by the number's sign; NaN gives 1.
            walker->setSyncFlag(number > 0.0f ? 3 : 1);
            walker->setAutoOrientation(number > 0.0f);
            break;
        default:
            walker->setAutoTraverseOffMeshLink(number > 0.0f);
            break;
        }
    }

    void newPost(FuzzedDataProvider& in)
    {
        // Half the time a radius of 0.5 and a height of 1; otherwise table values.
        const float radius = in.ConsumeBool() ? 0.5f : value(in);
        const float height = in.ConsumeBool() ? 1.0f : value(in);
        engine::NavMeshObstacle* post = engine::NavMeshObstacle::create(radius, height);
        if (post == nullptr) {
            return;
        }
        Node* carrier = makeNode();
        carrier->setPosition3D(floorPoint(in));
        carrier->addComponent(post);
        keep(carrier);
        parent(in)->addChild(carrier);
    }

    void mesh(FuzzedDataProvider& in)
    {
        // 0 takes the mesh from the main scene, 1 and 2 load a new one, and 3 runs a path search
        // on the current mesh.
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            _scene->setNavMesh(nullptr);
            break;
        case 1:
        case 2: {
            engine::NavMesh* made =
                engine::NavMesh::create(_setPath, in.ConsumeBool() ? _linkedGeometry : _plainGeometry);
            if (made != nullptr) {
                (in.ConsumeIntegralInRange<int>(0, 3) == 0 ? _other : _scene)->setNavMesh(made);
            }
            break;
        }
        default:
            if (engine::NavMesh* current = _scene->getNavMesh()) {
                std::vector<Vec3> points;
                const Vec3 from = floorPoint(in);
                // The path points are written into a local and dropped.
                current->findPath(from, floorPoint(in), points);
            }
            break;
        }
    }

    // ---- 3D physics ----

    engine::Physics3DObject* makeObject(FuzzedDataProvider& in, Node* owner)
    {
        // Even kinds give a box and odd a sphere; kinds below 2 give a rigid body and 2 and 3 a
        // collider. e.g. 3 gives a sphere collider.
        const int kind = in.ConsumeIntegralInRange<int>(0, 3);
        const float size = in.ConsumeBool() ? 0.5f : value(in);
        // The owner's slot for the callbacks' Self, or -1 when there is no owner.
        const int slot = slotOf(owner);
        engine::Physics3DShape* shape = kind % 2 == 0 ? engine::Physics3DShape::createBox(Vec3(size, size, size))
                                                      : engine::Physics3DShape::createSphere(size);
        if (shape == nullptr) {
            return nullptr;
        }
        engine::Physics3DObject* made = nullptr;
        if (kind < 2) {
            engine::Physics3DRigidBodyDescriptor descriptor;
            descriptor.mass = in.ConsumeBool() ? 1.0f : value(in);
            descriptor.shape = shape;
            Vec3 at = floorPoint(in);
            // floorPoint reads x and z, then the height comes from kPlaces.
            at.y = place(in);
            // Matrix elements 12, 13 and 14 receive x, y and z.
            descriptor.originalTransform.m[12] = at.x;
            descriptor.originalTransform.m[13] = at.y;
            descriptor.originalTransform.m[14] = at.z;
            made = engine::Physics3DRigidBody::create(&descriptor);
        } else {
            engine::Physics3DColliderDescriptor descriptor;
            descriptor.shape = shape;
            descriptor.isTriggerFlag = in.ConsumeBool();
            auto* collider = engine::Physics3DCollider::create(&descriptor);
            // Trigger handlers only when a collider is made and the bool is set.
            if (collider != nullptr && in.ConsumeBool()) {
                Self self;
                self.owner = slot;
                self.object = collider;
                const CallbackProgram enter = callbackProgram(in, slot);
                const CallbackProgram exit = callbackProgram(in, slot);
                // Entering and leaving run separate programs.
                collider->onTriggerEnter = [this, enter, self](engine::Physics3DObject*) { call(enter, self); };
                collider->onTriggerExit = [this, exit, self](engine::Physics3DObject*) { call(exit, self); };
            }
            made = collider;
        }
        // Any object kind may get a collision callback.
        if (made != nullptr && in.ConsumeBool()) {
            Self self;
            self.owner = slot;
            self.object = made;
            const CallbackProgram program = callbackProgram(in, slot);
            made->setCollisionCallback(
                [this, program, self](const engine::Physics3DCollisionInfo&) { call(program, self); });
        }
        return made;
    }

    // A null node gives -1, as does a node in no slot.
    int slotOf(const Node* node) const
    {
        for (int i = 0; i < kMaxNodes; ++i) {
            if (node != nullptr && _nodes[static_cast<size_t>(i)] == node) {
                return i;
            }
        }
        return -1;
    }

    void newSolid(FuzzedDataProvider& in)
    {
        Node* carrier = makeNode();
        // Kept first, so its slot is known when the object's callbacks are made.
        const int slot = keep(carrier);
        // The owner is passed only when the node got a slot; otherwise the callbacks get -1.
        engine::Physics3DObject* object = makeObject(in, slot >= 0 ? carrier : nullptr);
        if (object == nullptr) {
            return;
        }
        engine::Physics3DComponent* made = engine::Physics3DComponent::create(object);
        if (made == nullptr) {
            return;
        }
        // From 0 to 3, cast to the component's flag type.
        made->setSyncFlag(static_cast<engine::Physics3DComponent::SyncFlag>(in.ConsumeIntegralInRange<int>(0, 3)));
        // The height from kPlaces is read before x and z.
        carrier->setPosition3D(floorPoint(in, place(in)));
        carrier->addComponent(made);
        parent(in)->addChild(carrier);
    }

    void setSolid(FuzzedDataProvider& in)
    {
        engine::Physics3DComponent* target = solid(in);
        // The reads come before the null check, so a missing component uses the same bytes.
        const int what = in.ConsumeIntegralInRange<int>(0, 5);
        const float number = value(in);
        if (target == nullptr) {
            return;
        }
        engine::Physics3DObject* object = target->getPhysics3DObject();
        // Null for colliders, so cases 1 to 3 act only on rigid bodies.
        auto* rigid = dynamic_cast<engine::Physics3DRigidBody*>(object);
        switch (what) {
        case 0:
            target->setEnabled(number > 0.0f);
            break;
        case 1:
            if (rigid != nullptr) {
                rigid->setLinearVelocity(Vec3(number, number, number));
            }
            break;
        case 2:
            if (rigid != nullptr) {
                rigid->setMassProps(number, Vec3(1, 1, 1));
            }
            break;
        case 3:
            if (rigid != nullptr) {
                rigid->setKinematic(number > 0.0f);
            }
            break;
        case 4:
            if (auto* collider = dynamic_cast<engine::Physics3DCollider*>(object)) {
                collider->setTrigger(number > 0.0f);
            }
            break;
        default:
            // Only x comes from the number, with a default rotation.
            target->setTransformInPhysics(Vec3(number, 0, 0), engine::Quaternion());
            break;
        }
    }

    // ---- Layouts and focus ----

    void newLayout(FuzzedDataProvider& in)
    {
        engine::ui::Layout* layout = makeLayout();
        // A static table of the four layout types, picked by index.
        static const engine::ui::Layout::Type types[] = {
            engine::ui::Layout::Type::VERTICAL, engine::ui::Layout::Type::HORIZONTAL,
            engine::ui::Layout::Type::ABSOLUTE, engine::ui::Layout::Type::RELATIVE};
        layout->setLayoutType(types[in.ConsumeIntegralInRange<int>(0, 3)]);
        layout->setContentSize(size2(in, place));
        layout->setPosition(point(in));
        layout->setFocusEnabled(in.ConsumeBool());
        layout->setLoopFocus(in.ConsumeBool());
        layout->setPassFocusToChild(in.ConsumeBool());
        // The layout's slot, which the children's focus programs take as their owner.
        const int slot = keep(layout);
        const int children = in.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < children; ++i) {
            engine::ui::Widget* child = makeWidget();
            // Every child is 10 by 10, so children at near places overlap.
            child->ignoreContentAdaptWithSize(false);
            child->setContentSize(engine::Size(10, 10));
            child->setPosition(point(in));
            // Three children in four can take focus.
            child->setFocusEnabled(in.ConsumeIntegralInRange<int>(0, 3) != 0);
            if (in.ConsumeBool()) {
                Self self;
                self.owner = slot;
                self.widget = child;
                const CallbackProgram program = callbackProgram(in, slot);
                child->onFocusChanged = [this, program, self](engine::ui::Widget*, engine::ui::Widget*) {
                    call(program, self);
                };
            }
            layout->addChild(child);
            // Only the first child gets a slot, so FOCUS can start from a child as well as a
            // layout.
            if (i == 0) {
                keep(child);
            }
        }
        parent(in)->addChild(layout);
    }

    void focus(FuzzedDataProvider& in)
    {
        Node* chosen = node(in);
        // Read for any slot; a node that is no widget returns before the request bool is read.
        const auto direction = static_cast<engine::ui::Widget::FocusDirection>(in.ConsumeIntegralInRange<int>(0, 3));
        auto* from = dynamic_cast<engine::ui::Widget*>(chosen);
        if (from == nullptr) {
            return;
        }
        const bool request = in.ConsumeBool();
        // Held as a caller holds the widget it asks: the focus callbacks may take it off the stage.
        from->retain();
        if (request) {
            from->requestFocus();
        }
        // The widget is given as the place to search from and as the current one.
        from->findNextFocusedWidget(direction, from);
        from->release();
    }

    // ---- The callback's own things ----

    void removeSelf(FuzzedDataProvider& in, const Self& self)
    {
        // Looked up now, so an owner freed since the handler was made gives null.
        Node* owner = self.owner >= 0 ? _nodes[static_cast<size_t>(self.owner)] : nullptr;
        // 0 removes the handler's holder: a listener from the dispatcher, an agent from its node,
        // a widget from its parent. Objects and update callbacks have nothing to remove here.
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            if (self.listener != nullptr) {
                _director->getEventDispatcher()->removeEventListener(self.listener);
            } else if (self.agent != nullptr && self.agent->getOwner() != nullptr) {
                self.agent->getOwner()->removeComponent(self.agent);
            } else if (self.widget != nullptr) {
                self.widget->removeFromParent();
            }
            break;
        case 1:
            if (self.agent != nullptr && self.agent->getOwner() != nullptr) {
                // The agent's node goes rather than the slot owner, when the agent still has one.
                self.agent->getOwner()->removeFromParent();
            } else if (owner != nullptr) {
                owner->removeFromParent();
            }
            break;
        case 2:
            if (owner != nullptr) {
                owner->removeAllComponents();
            }
            break;
        default:
            // Empties the owner's parent: the owner and all its siblings go.
            if (owner != nullptr && owner->getParent() != nullptr) {
                owner->getParent()->removeAllChildren();
            }
            break;
        }
    }

    void replaceSelf(FuzzedDataProvider& in, const Self& self, bool replace)
    {
        // Replacing reads a new program with the same owner; clearing reads nothing.
        const CallbackProgram program = replace ? callbackProgram(in, self.owner) : CallbackProgram{};
        if (self.listener != nullptr) {
            if (replace) {
                // The new begin handler answers true. Separate is cleared, and pre- and post-solve
                // handlers stay.
                self.listener->onContactBegin = [this, program, self](engine::PhysicsContact&) {
                    call(program, self);
                    return true;
                };
                self.listener->onContactSeparate = nullptr;
            } else {
                self.listener->onContactBegin = nullptr;
                self.listener->onContactPreSolve = nullptr;
                self.listener->onContactPostSolve = nullptr;
                self.listener->onContactSeparate = nullptr;
            }
        } else if (self.agent != nullptr) {
            if (replace) {
                // Always toward (2, 0, 2), with or without a callback.
                self.agent->move(Vec3(2, 0, 2),
                                 [this, program, self](engine::NavMeshAgent*, float) { call(program, self); });
            } else {
                self.agent->move(Vec3(2, 0, 2));
            }
        } else if (self.object != nullptr) {
            if (replace) {
                self.object->setCollisionCallback(
                    [this, program, self](const engine::Physics3DCollisionInfo&) { call(program, self); });
            } else {
                self.object->setCollisionCallback(nullptr);
            }
            // Trigger entry is cleared in both cases, and trigger exit stays.
            if (auto* collider = dynamic_cast<engine::Physics3DCollider*>(self.object)) {
                collider->onTriggerEnter = nullptr;
            }
        } else if (self.widget != nullptr) {
            self.widget->onFocusChanged = nullptr;
        } else if (self.postUpdate) {
            // Always the main scene's world.
            _scene->getPhysicsWorld()->setPostUpdateCallback(
                replace ? std::function<void()>([this, program, self]() { call(program, self); }) : nullptr);
        }
    }

    // ---- Frames ----

    void frame()
    {
        // Counted first, so STEP and the final frames see the same count.
        ++_frames;
        // The director steps the running main scene, then the second scene is stepped by hand,
        // since the director does not run it.
        _director->mainLoop(_frameTime);
        _other->stepPhysicsAndNavigation(_frameTime);
    }

    void tearDown()
    {
        // From here on call() does nothing, so no handler runs while the scenes go.
        _tearingDown = true;
        // Contact listeners hold this Stage, so they go before it does.
        _director->getEventDispatcher()->removeCustomEventListeners(engine::PhysicsContact::EVENT_NAME);
        // An empty scene takes the main scene's place, and a zero-time loop lets the director move
        // on.
        _director->replaceScene(engine::Scene::create());
        _director->mainLoop(0.0f);
        // The second scene's children go, then the reference taken in run.
        _other->removeAllChildren();
        _other->release();
        _other = nullptr;
        _scene = nullptr;
        // Nodes left in the pool go now, while stage still points here, so their destructors clear
        // their slots.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        // No slot may carry a pointer into the next input.
        _nodes.fill(nullptr);
    }

    engine::Director* _director;
    std::string _setPath;
    std::string _plainGeometry;
    std::string _linkedGeometry;
    engine::Scene* _scene = nullptr;
    engine::Scene* _other = nullptr;
    // Raw pointers: the stage holds no reference, and destructors null them through forget.
    std::array<Node*, kMaxNodes> _nodes{};
    float _frameTime = 1.0f / 60.0f;
    // Frames so far, by STEP and at the end, checked against kMaxFrames.
    int _frames = 0;
    // The depth of callbacks now running; 0 at the top level.
    int _depth = 0;
    // Callback operations run so far for the whole input.
    int _callbackOperations = 0;
    // LISTEN operations so far, refused ones included.
    int _listeners = 0;
    bool _tearingDown = false;
    // QELT_FUZZ_SKIP="<name>,<name>": operations left out (only their choice is read), or "extreme joint values",
    // for looking past a known fault while it is being mended. Unset in CI.
    const std::array<bool, OPERATION_COUNT> _skip = skipped();
    // Any place in the variable's text counts, inside another entry included.
    const bool _tameJoints =
        std::getenv("QELT_FUZZ_SKIP") != nullptr && std::strstr(std::getenv("QELT_FUZZ_SKIP"), "extreme joint values");

    static std::array<bool, OPERATION_COUNT> skipped()
    {
        std::array<bool, OPERATION_COUNT> skip{};
        const char* list = std::getenv("QELT_FUZZ_SKIP");
        for (int i = 0; list != nullptr && i < OPERATION_COUNT; ++i) {
            // Commas at both ends make each name match whole: ",walk," is found in ",walk,step,"
            // but not in ",set walker,".
            const std::string names = std::string(",") + list + ",";
            skip[static_cast<size_t>(i)] = names.find(std::string(",") + kOperationNames[i] + ",") != std::string::npos;
        }
        return skip;
    }
};

void forgetNode(Node* node)
{
    // No stage between inputs or during setup, so destruction then touches nothing.
    if (stage != nullptr) {
        stage->forget(node);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Creating a physics space prints on stdout.
    std::freopen("/dev/null", "w", stdout);
    // Made before the director is first fetched.
    new fuzz::FuzzDevice();
    engine::Director* director = engine::Director::getInstance();
    // A view that draws each frame's scene into the recording device: what the frames visit is visited.
    testsupport::FakeGLView* view = testsupport::FakeGLView::create(nullptr);
    // Each frame draws its scene with the identity transform and no parent.
    view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
        scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    };
    director->setOpenGLView(view);
    // A first empty scene runs, so each input's replaceScene replaces a running scene.
    director->runWithScene(engine::Scene::create());
    director->mainLoop(0.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Statics: each file is written once, on the first input, and its path is reused afterwards.
    static const std::string setPath = [] {
        const std::string path = fuzz::scratchFile("sceneoperations-set.bin");
        // The bytes of the navigation set are written as they stand.
        fuzz::writeFile(path, fuzz::kFourTileNavSet, sizeof(fuzz::kFourTileNavSet));
        return path;
    }();
    static const std::string plainGeometry = [] {
        const std::string path = fuzz::scratchFile("sceneoperations-plain.txt");
        // A file of one newline.
        fuzz::writeFile(path, reinterpret_cast<const uint8_t*>("\n"), 1);
        return path;
    }();
    // One connection across the floor, which walkers may take.
    static const std::string linkedGeometry = [] {
        const std::string path = fuzz::scratchFile("sceneoperations-linked.txt");
        const char text[] = "c 1 0 8  8 0 8 0.5 1 0 1\n";
        // sizeof less one leaves out the terminating zero.
        fuzz::writeFile(path, reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1);
        return path;
    }();
    Stage run(engine::Director::getInstance(), setPath, plainGeometry, linkedGeometry);
    // The pointer is set only while run lives on the stack and cleared before it goes.
    stage = &run;
    run.run(data, size);
    stage = nullptr;
    return 0;
}
