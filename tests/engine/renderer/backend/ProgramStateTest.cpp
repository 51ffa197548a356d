/*
 * Exercises ProgramState and ProgramCache against a recording device that serves fake shader
 * reflection and counts the programs and shader modules it makes. The fixture registers reflection
 * for a pair of shader texts and then builds a state from those texts. The state's per-stage
 * uniform tables, indexed by byte offset in each stage's block, come from that reflection. Tests
 * write uniforms and textures through the state and read the tables back, and they check reference
 * counts across clone and release. They also count device programs to see when the static cache
 * makes, shares, drops and remakes built-in programs, destroying and recreating the instance to
 * start afresh.
 */
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/VertexLayout.h"

#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace engine::backend;
using testsupport::FakeReflection;
using testsupport::RecordingDevice;
using testsupport::RecordingTexture;
using testsupport::uniformAt;

namespace {

constexpr const char* kVertex = "vertex";
constexpr const char* kFragment = "fragment";

// Reads a byte buffer as floats. A tail of fewer than four bytes is dropped, and an empty buffer
// gives an empty vector.
std::vector<float> floats(const std::vector<char>& bytes)
{
    std::vector<float> result(bytes.size() / 4);
    std::memcpy(result.data(), bytes.data(), result.size() * 4);
    return result;
}

class ProgramStates : public ::testing::Test
{
protected:
    // The reflection is registered before the state is built, and the tests expect the state's
    // tables to follow it.
    ProgramStates()
    {
        FakeReflection reflection;
        // The first argument is the uniform's byte offset in its stage's block, as the tests show
        // by reading u_alpha at index 64 of the vertex table and index 16 of the fragment table.
        reflection.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        // Declared by both stages, at different offsets of their blocks.
        reflection.vertexUniforms["u_alpha"] = uniformAt(64, 4);
        reflection.fragmentUniforms["u_color"] = uniformAt(0, 16);
        reflection.fragmentUniforms["u_alpha"] = uniformAt(16, 4);
        reflection.fragmentUniforms["u_offsets"] = uniformAt(32, 32, 2, 0, false, true);
        reflection.fragmentUniforms["u_rotation"] = uniformAt(64, 48, 1, 0, true, true);
        reflection.fragmentUniforms["u_flags"] = uniformAt(112, 4, 1, 2, false, true);
        reflection.fragmentUniforms["u_texture"] = uniformAt(0, 0);
        device.reflect(kVertex, kFragment, reflection);
        state = new ProgramState(kVertex, kFragment);
    }
    // Tests that release the state themselves set the pointer to null, so it is not released a
    // second time here.
    ~ProgramStates() override
    {
        if (state != nullptr) {
            state->release();
        }
    }

    // The new texture carries its creator's reference, which the test that makes it releases at
    // its end.
    RecordingTexture* newTexture()
    {
        TextureDescriptor descriptor;
        return new RecordingTexture(descriptor);
    }

    RecordingDevice device;
    ProgramState* state = nullptr;
};

} // namespace

// Unknown formats, including an out-of-range value cast to the enum, report zero bits rather than
// failing.
TEST(BackendTypes, FixedValuesAndSmallOperations)
{
    EXPECT_EQ(getBitsPerPixel(PixelFormat::AUTO), 0);
    EXPECT_EQ(getBitsPerPixel(PixelFormat::NONE), 0);
    EXPECT_EQ(getBitsPerPixel(static_cast<PixelFormat>(25)), 0);
    EXPECT_EQ(getBitsPerPixel(PixelFormat::BGRA8888), 32);
    EXPECT_EQ(getBitsPerPixel(PixelFormat::PVRTC2A), 2);
    EXPECT_EQ(getBitsPerPixel(PixelFormat::D24S8), 32);

    // Even a location of -1 gives a different hash for each stage.
    EXPECT_EQ((UniformLocation{-1, ShaderStage::VERTEX}.hash()), -16);
    EXPECT_EQ((UniformLocation{-1, ShaderStage::FRAGMENT}.hash()), -15);
    EXPECT_EQ((UniformLocation{16, ShaderStage::VERTEX_AND_FRAGMENT}.hash()), 258);

    VertexLayout layout;
    layout.setAttribute("a_position", 0, VertexFormat::FLOAT2, 0, false);
    // Setting an attribute under a name already present replaces the entry instead of adding a
    // second one, so the later location 3 and offset 8 win.
    layout.setAttribute("a_position", 3, VertexFormat::FLOAT3, 8, true);
    ASSERT_EQ(layout.getAttributes().size(), 1u);
    EXPECT_EQ(layout.getAttributes().at("a_position").location, 3);
    EXPECT_EQ(layout.getAttributes().at("a_position").offset, 8u);
    // A layout is not valid until its stride is set.
    EXPECT_FALSE(layout.isValid());
    layout.setLayout(12);
    EXPECT_TRUE(layout.isValid());

    RenderPassDescriptor a;
    RenderPassDescriptor b;
    EXPECT_TRUE(a == b);
    b.clearColorValue[2] = 0.5f;
    EXPECT_FALSE(a == b);
    // The float members are compared with ==, so a NaN clear depth makes a descriptor unequal even
    // to itself.
    a.clearDepthValue = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a == a);
}

TEST_F(ProgramStates, TablesFollowTheReflection)
{
    ASSERT_NE(state->getProgram(), nullptr);
    // Each table is sized to its highest start offset plus one: 64 + 1 = 65 for the vertex stage
    // and 112 + 1 = 113 for the fragment stage.
    EXPECT_EQ(state->getVertexUniformBuffers().size(), 65u);
    EXPECT_EQ(state->getFragmentUniformBuffers().size(), 113u);
    // Slot 16 holds the fragment u_alpha, described by its reflected size.
    EXPECT_EQ(state->getFragmentUniformBuffers()[16].uniformInfo.size, 4u);
    // Textures take no slot, and offsets where no uniform starts stay empty.
    EXPECT_EQ(state->getFragmentUniformBuffers()[1].uniformInfo.location, -1);

    const std::vector<float> matrix(16, 2.0f);
    const UniformLocation mvp = state->getUniformLocation("u_MVPMatrix");
    state->setUniform(mvp, matrix.data(), 64);
    EXPECT_EQ(floats(state->getVertexUniformBuffers()[0].data), matrix);
    // Writing the vertex-only matrix leaves the fragment slot at offset 0 (u_color, 16 bytes) as
    // zeros. This also shows that slots are zero-filled to their uniform's size before any write.
    EXPECT_TRUE(state->getFragmentUniformBuffers()[0].data == std::vector<char>(16, 0));
    const std::vector<float> other(16, 3.0f);
    // A second write overwrites the slot rather than appending to it.
    state->setUniform(mvp, other.data(), 64);
    EXPECT_EQ(floats(state->getVertexUniformBuffers()[0].data), other);

    // An unknown name gives location -1, and writing through that location is ignored without
    // touching either table.
    EXPECT_EQ(state->getUniformLocation("u_missing").location, -1);
    state->setUniform(state->getUniformLocation("u_missing"), other.data(), 4);
}

TEST_F(ProgramStates, AUniformOfBothStagesReachesEachAtItsOwnOffset)
{
    const UniformLocation alpha = state->getUniformLocation("u_alpha");
    // A uniform declared by both stages gets the combined stage. Its location is the fragment
    // offset 16, while the vertex copy lives at 64.
    EXPECT_EQ(alpha.shaderStage, ShaderStage::VERTEX_AND_FRAGMENT);
    EXPECT_EQ(alpha.location, 16);
    const float value = 0.25f;
    // One call writes both stages, each at the offset its own reflection gives.
    state->setUniform(alpha, &value, 4);
    EXPECT_EQ(floats(state->getVertexUniformBuffers()[64].data), std::vector<float>{0.25f});
    EXPECT_EQ(floats(state->getFragmentUniformBuffers()[16].data), std::vector<float>{0.25f});
    // The vertex table has nothing at the fragment offset.
    EXPECT_TRUE(state->getVertexUniformBuffers()[16].data.empty());
}

TEST_F(ProgramStates, ThreeComponentDataIsWidenedAndWritesStayInsideTheirSlots)
{
    struct Case
    {
        const char* name;
        const char* uniform;
        std::vector<float> given;
        std::vector<float> stored;
    };
    // The cases run in order on the same state. The second writes one vec3 after the first wrote
    // two, and the second element reads back as zeros, so a short write clears the rest of the
    // slot instead of leaving old bytes. Each vec3 or mat3 column takes 16 bytes with a zero
    // fourth float, and the extra floats given for u_color are cut off at its 16-byte size.
    const Case cases[] = {
        {"two vec3", "u_offsets", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
        {"one vec3 of two", "u_offsets", {1, 2, 3}, {1, 2, 3, 0, 0, 0, 0, 0}},
        {"mat3", "u_rotation", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}},
        {"too many bytes for the vec4", "u_color", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UniformLocation location = state->getUniformLocation(c.uniform);
        // Sizes are passed in bytes, four per float.
        state->setUniform(location, c.given.data(), static_cast<uint32_t>(c.given.size() * 4));
        EXPECT_EQ(floats(state->getFragmentUniformBuffers()[static_cast<size_t>(location.location)].data), c.stored);
    }

    const bool flags[3] = {true, false, true};
    // Three one-byte bools fill the first three bytes of the 4-byte slot, and the fourth stays
    // zero.
    state->setUniform(state->getUniformLocation("u_flags"), flags, 3);
    EXPECT_EQ(state->getFragmentUniformBuffers()[112].data, (std::vector<char>{1, 0, 1, 0}));

    // Beyond the table: ignored.
    const float value = 1.0f;
    state->setFragmentUniformBytes(4000, &value, 4);
    // A negative offset is ignored as well.
    state->setVertexUniformBytes(-1, &value, 4);
}

TEST_F(ProgramStates, TexturesAreRetainedPerLocationAndClonesOutliveTheirSource)
{
    RecordingTexture* a = newTexture();
    RecordingTexture* b = newTexture();
    const UniformLocation location = state->getUniformLocation("u_texture");
    // The state adds its own reference to the creator's, giving 2.
    state->setTexture(location, 0, a);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    // Replacing the texture at the same location releases the old one and retains the new one.
    state->setTexture(location, 0, b);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    // Setting what the location holds again (every frame, for labels) keeps one reference; another slot is taken.
    state->setTexture(location, 0, b);
    state->setTextures(location, {0}, {b});
    EXPECT_EQ(b->getReferenceCount(), 2u);
    // Moving the same texture to slot 1 replaces the slot list instead of adding to it, and the
    // reference count stays the same.
    state->setTexture(location, 1, b);
    EXPECT_EQ(state->getFragmentTextureInfos().at(0).slots, std::vector<uint32_t>{1});
    EXPECT_EQ(b->getReferenceCount(), 2u);
    state->setTexture(location, 0, b);
    EXPECT_EQ(state->getFragmentTextureInfos().at(0).slots, std::vector<uint32_t>{0});
    // Location -1 is ignored, so a is not retained.
    state->setTexture({-1, ShaderStage::FRAGMENT}, 0, a);
    EXPECT_EQ(a->getReferenceCount(), 1u);

    const float color[4] = {1, 0, 0, 1};
    state->setUniform(state->getUniformLocation("u_color"), color, 16);
    // Set only so that the clone can be seen to leave it out.
    state->setUniformCallback(location, [](ProgramState*, const UniformLocation&) {});
    // The clone retains the texture again, so b is held by the test, the state and the copy: 3.
    ProgramState* copy = state->clone();
    Program* program = state->getProgram();
    EXPECT_EQ(b->getReferenceCount(), 3u);
    state->release();
    state = nullptr;

    EXPECT_EQ(copy->getProgram(), program);
    // After the source is released, the program is held by the cache and the copy: 2.
    EXPECT_EQ(program->getReferenceCount(), 2u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    EXPECT_EQ(copy->getFragmentTextureInfos().at(0).textures.at(0), b);
    EXPECT_EQ(floats(copy->getFragmentUniformBuffers()[0].data), (std::vector<float>{1, 0, 0, 1}));
    // Uniform data and textures are carried over to the clone; callbacks are not.
    EXPECT_TRUE(copy->getUniformCallbacks().empty());
    copy->release();
    // Releasing the copy drops its texture reference, leaving only the test's.
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
}

TEST_F(ProgramStates, AutoBindingsAskTheResolversInOrderUntilOneSetsTheUniform)
{
    // Records each question as uniform=binding and gives a fixed answer.
    struct Resolver : ProgramState::AutoBindingResolver
    {
        Resolver(std::vector<std::string>* asked, bool answer) : asked(asked), answer(answer) {}
        bool resolveAutoBinding(ProgramState*, const std::string& uniform, const std::string& binding) override
        {
            asked->push_back(uniform + "=" + binding);
            return answer;
        }
        std::vector<std::string>* asked;
        bool answer;
    };
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> third;
    // Nothing registers these explicitly. The test expects setUniformAutoBinding to ask them in
    // the order they were constructed and to stop at the first that answers true, so the third is
    // never asked.
    Resolver declines(&first, false);
    Resolver accepts(&second, true);
    Resolver never(&third, true);

    state->setUniformAutoBinding("u_alpha", "OPACITY");

    EXPECT_EQ(first, std::vector<std::string>{"u_alpha=OPACITY"});
    EXPECT_EQ(second, std::vector<std::string>{"u_alpha=OPACITY"});
    EXPECT_TRUE(third.empty());
}

TEST(ProgramCaches, WithoutPreloadingEachBuiltInIsMadeOnceWhenFirstAskedFor)
{
    RecordingDevice device;
    // With the old instance destroyed and preloading off, the next instance starts empty and makes
    // no program up front.
    ProgramCache::destroyInstance();
    ProgramCache::setPreloadsBuiltIns(false);
    ProgramCache::getInstance();
    EXPECT_EQ(device.programsMade, 0);
    auto* first = new ProgramState(engine::shaders::positionTextureColor_vert, engine::shaders::positionTextureColor_frag);
    auto* second = new ProgramState(engine::shaders::positionTextureColor_vert, engine::shaders::positionTextureColor_frag);
    // The second state with the same texts finds the first state's program in the cache instead of
    // making another.
    EXPECT_EQ(device.programsMade, 1);
    EXPECT_EQ(second->getProgram(), first->getProgram());
    // Another built-in makes only its own program.
    auto* label = new ProgramState(engine::shaders::positionTextureColor_vert, engine::shaders::labelNormal_frag);
    EXPECT_EQ(device.programsMade, 2);
    EXPECT_NE(label->getProgram(), first->getProgram());
    first->release();
    second->release();
    label->release();

    // Turned on again, the next cache makes all of them at once.
    ProgramCache::setPreloadsBuiltIns(true);
    ProgramCache::destroyInstance();
    ProgramCache::getInstance();
    // 18 is the two programs made on demand plus the sixteen built-ins the new instance preloads
    // at once; the switch is set before the instance is recreated for this reason.
    EXPECT_EQ(device.programsMade, 18);
}

TEST(ProgramCaches, ShareProgramsAndModulesAndMakeTheBuiltInsAgainAfterAReset)
{
    RecordingDevice device;
    auto* first = new ProgramState(engine::shaders::positionTextureColor_vert, engine::shaders::positionTextureColor_frag);
    // The sixteen built-in programs, the first of which this state found in the cache.
    EXPECT_EQ(device.programsMade, 16);
    auto* second = new ProgramState(engine::shaders::positionTextureColor_vert, engine::shaders::positionTextureColor_frag);
    auto* own = new ProgramState("own vertex", "own fragment");
    EXPECT_EQ(device.programsMade, 17);
    Program* shared = first->getProgram();
    EXPECT_EQ(second->getProgram(), shared);
    // Held by the cache and by both states: 3.
    EXPECT_EQ(shared->getReferenceCount(), 3u);

    first->release();
    second->release();
    EXPECT_EQ(shared->getReferenceCount(), 1u);
    // Drops every program held only by the cache, the built-ins included.
    ProgramCache::getInstance()->removeUnusedPrograms();
    // Only the state's own program is left, and a built-in is made again when asked for.
    EXPECT_EQ(own->getProgram()->getReferenceCount(), 2u);
    ProgramCache::getInstance()->getProgram(engine::shaders::grey_frag, engine::shaders::grey_frag);
    // Remaking one built-in brings the count from 17 to 18.
    EXPECT_EQ(device.programsMade, 18);
    own->release();

    // Modules are looked up by their text alone. Asking for a fragment module with the same text
    // returns the vertex module made first, with its vertex stage, and the device makes only one.
    ShaderModule* module = ShaderCache::newVertexShaderModule("same text");
    EXPECT_EQ(ShaderCache::newFragmentShaderModule("same text"), module);
    EXPECT_EQ(module->getShaderStage(), ShaderStage::VERTEX);
    EXPECT_EQ(device.shaderModulesMade, 1);

    ProgramCache::destroyInstance();
    ProgramCache::getInstance();
    // A new instance preloads the sixteen built-ins again: 18 + 16 = 34.
    EXPECT_EQ(device.programsMade, 34);
}
