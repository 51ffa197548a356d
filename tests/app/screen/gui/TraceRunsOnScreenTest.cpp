// A line strip with its level runs shrunk to their ends (as the waveform layer draws its traces) lights exactly the
// pixels the whole strip lit, each as often: runs on pixel centres, on pixel edges and between them, runs of one or
// two steps, runs along the window's edges and runs that end in a step of a single pixel, opaque and half faded.
#include "app/screen/WaveformsLayer.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Node.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

// Window size in pixels; with one design point a pixel, strip coordinates map straight onto these.
constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;
// Opaque black backdrop: any captured pixel not equal to it counts as lit by the strip.
const Pixel kBackground{0, 0, 0, 255};

// Draws one line strip in design points (one a pixel) with the waveform shaders and their blending.
class StripNode : public engine::Node
{
public:
    // The program state built here from the two shader sources is owned by the node and released
    // in the destructor; the node itself is autoreleased, so the scene it is added to keeps it
    // alive.
    static StripNode* create(const std::string& vertexShader, const std::string& fragmentShader)
    {
        auto* node = new StripNode();
        node->_command.getPipelineDescriptor().programState =
            new engine::backend::ProgramState(vertexShader, fragmentShader);
        node->autorelease();
        return node;
    }

    ~StripNode() override
    {
        if (auto* programState = _command.getPipelineDescriptor().programState) {
            programState->release();
        }
    }

    // Vertices are read as interleaved x, y pairs, so count is half the floats; with fewer than
    // two vertices there is no segment and nothing is queued.
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t) override
    {
        const auto count = static_cast<uint32_t>(vertices.size() / 2);
        if (count < 2) {
            return;
        }
        engine::PipelineDescriptor& pipeline = _command.getPipelineDescriptor();
        // The position attribute and the 8-byte stride (two floats) are set up only when there is
        // no vertex buffer yet or it holds fewer vertices than this draw needs.
        if (_command.getVertexBuffer() == nullptr || _command.getVertexCapacity() < count) {
            const auto attributes = pipeline.programState->getProgram()->getActiveAttributes();
            pipeline.vertexLayout.setAttribute("a_position", attributes.at("a_position").location,
                                               engine::backend::VertexFormat::FLOAT2, 0, false);
            pipeline.vertexLayout.setLayout(8);
            _command.setDrawType(engine::CustomCommand::DrawType::ARRAY);
            _command.createVertexBuffer(8, 4096, engine::backend::BufferUsage::DYNAMIC);
        }
        // Non-premultiplied alpha blending means a half-faded pixel covered twice comes out
        // brighter than one covered once, so at alpha 0.5 the test also catches pixels lit a
        // different number of times.
        _command.init(_globalZOrder, engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
        _command.setPrimitiveType(engine::backend::PrimitiveType::LINE_STRIP);
        // Uploads count × 8 bytes, one FLOAT2 per vertex.
        _command.updateVertexBuffer(vertices.data(), count * 8);
        _command.setVertexDrawInfo(0, count);
        // Projection times the node transform, so the shader maps design points to clip space.
        const engine::Mat4 mvp = _director->getMatrix(engine::Director::MatrixStackType::PROJECTION) * transform;
        engine::backend::ProgramState* state = pipeline.programState;
        state->setUniform(state->getUniformLocation("u_MVPMatrix"), mvp.m, sizeof(mvp.m));
        state->setUniform(state->getUniformLocation("u_color"), color, sizeof(color));
        renderer->addCommand(&_command);
    }

    std::vector<float> vertices;
    float color[4] = {0.2f, 1.0f, 0.4f, 1.0f};

private:
    engine::CustomCommand _command;
};

class TraceRunsOnScreen : public qelt::test::WindowStage
{
protected:
    // Uses the NoBorder policy and the black backdrop that lit pixels are told apart from.
    TraceRunsOnScreen() : WindowStage(engine::ResolutionPolicy::NoBorder, kBackground) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        // A fatal failure in the base setup leaves no window, so nothing more is built.
        if (HasFatalFailure()) {
            return;
        }
        engine::FileUtils* files = engine::FileUtils::getInstance();
        const std::string vertex = files->fullPathForFilename("shaders/WaveformShader.vsh");
        const std::string fragment = files->fullPathForFilename("shaders/WaveformShader.fsh");
        ASSERT_FALSE(vertex.empty() || fragment.empty()) << "the waveform shaders are not in the resources";
        engine::Scene* scene = runEmptyScene();
        node = StripNode::create(files->getStringFromFile(vertex), files->getStringFromFile(fragment));
        scene->addChild(node);
    }

    StripNode* node = nullptr;
};

// count vertices evenly across the width, as the layer lays out a frame: vertex j at j × width ÷ (count − 1).
std::vector<float> laidOut(const std::vector<float>& levels)
{
    std::vector<float> out;
    // Needs at least two levels. With 5 levels the step is width ÷ 4, so x runs 0, w/4, w/2, 3w/4,
    // w, and the last vertex lands exactly on the right edge.
    const float step = static_cast<float>(kWidth) / static_cast<float>(levels.size() - 1);
    for (size_t j = 0; j < levels.size(); ++j) {
        out.push_back(static_cast<float>(j) * step);
        out.push_back(levels[j]);
    }
    return out;
}

TEST_F(TraceRunsOnScreen, ShrunkRunsLightThePixelsOfTheWholeStrip)
{
    // Runs of pseudo-random lengths (1 to 40 steps) between two levels, for a digital line's look.
    auto square = [](float low, float high, uint32_t seed) {
        std::vector<float> levels;
        bool up = false;
        while (levels.size() < 1000) {
            // Each run length comes from the high bits of a linear congruential step, giving 1 +
            // (0…39) vertices; the same seed always gives the same pattern.
            seed = seed * 1664525u + 1013904223u;
            const size_t run = 1 + (seed >> 16) % 40;
            // Stops at 1000 levels, so the last run may be cut short.
            for (size_t k = 0; k < run && levels.size() < 1000; ++k) {
                levels.push_back(up ? high : low);
            }
            up = !up;
        }
        return levels;
    };
    // Steps of one pixel and less, every few vertices.
    std::vector<float> stairs;
    for (size_t j = 0; j < 1000; ++j) {
        // The level rises half a pixel every three vertices through 300, 300.5 … 303 and then
        // falls back to 300: j = 20 gives 303, j = 21 gives 300.
        stairs.push_back(300.0f + 0.5f * static_cast<float>(j / 3 % 7));
    }
    // Level stretches inside a sine, as a clipped analog trace has.
    std::vector<float> clipped;
    for (size_t j = 0; j < 1000; ++j) {
        // The clamp flattens the sine to runs at 100 and at 540.5 wherever 320 + 400·sin goes
        // beyond them.
        clipped.push_back(std::clamp(320.0f + 400.0f * std::sin(static_cast<float>(j) * 0.02f), 100.0f, 540.5f));
    }
    struct Case
    {
        const char* name;
        std::vector<float> vertices;
    };
    // The last case is given as raw pairs rather than laid out: three vertices at 50.5 and three
    // at 52.
    const Case cases[] = {
        {"on pixel edges", laidOut(square(100.0f, 116.0f, 1))},
        {"on pixel centres", laidOut(square(200.5f, 216.5f, 2))},
        {"between", laidOut(square(300.25f, 310.75f, 3))},
        {"a steady line", laidOut(std::vector<float>(1000, 400.0f))},
        {"along the bottom and top edges", laidOut(square(0.0f, static_cast<float>(kHeight) - 0.5f, 4))},
        {"one-pixel steps", laidOut(stairs)},
        {"a clipped sine", laidOut(clipped)},
        {"few vertices", {10.0f, 50.5f, 60.0f, 50.5f, 61.0f, 50.5f, 61.0f, 52.0f, 90.3f, 52.0f, 120.7f, 52.0f}},
    };
    for (const float alpha : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at alpha " + std::to_string(alpha));
            node->color[3] = alpha;
            node->vertices = c.vertices;
            // Renders and captures the full strip as the reference.
            const Capture whole = frame();
            std::vector<float> shrunk = c.vertices;
            // The kept vertices are packed at the front of the buffer and their count is returned,
            // so the buffer is cut to that many pairs.
            const size_t left = dropRunInteriors(shrunk.data(), shrunk.size() / 2);
            shrunk.resize(2 * left);
            // A case with no run to shrink would compare a strip with itself and prove nothing.
            ASSERT_LT(left, c.vertices.size() / 2) << "the case holds runs";
            node->vertices = shrunk;
            const Capture drawn = frame();
            size_t lit = 0;
            size_t differ = 0;
            std::string where;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const Pixel a = at(whole, x, y);
                    lit += a == kBackground ? 0 : 1;
                    // Every differing pixel is counted, but only the first ten are listed in the
                    // failure message.
                    if (!(a == at(drawn, x, y)) && ++differ <= 10) {
                        where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    }
                }
            }
            EXPECT_EQ(0u, differ) << where;
            // The threshold is counted in floats: cases with more than 20 floats must light over
            // 900 pixels and the short case over 50, so an empty frame cannot pass as a match.
            EXPECT_GT(lit, c.vertices.size() > 20 ? 900u : 50u);
        }
    }
}

} // namespace
