// The renderer's own frame over the Metal backend: a clear and batched triangles reach the window.
#include "MetalBackendStage.h"

#include "engine/renderer/Renderer.h"
#include "engine/renderer/TrianglesCommand.h"

namespace qelt::test {
namespace {

class RendererOverMetal : public MetalBackendStage
{
};

TEST_F(RendererOverMetal, ClearAndBatchedTrianglesAreDrawnIntoTheWindow)
{
    engine::Renderer renderer;
    renderer.init();
    ASSERT_NE(renderer.getCommandBuffer(), nullptr);
    renderer.setViewPort(0, 0, kWidth, kHeight);

    backend::ProgramState* state =
        makeState(engine::shaders::positionTextureColor_vert, engine::shaders::positionTextureColor_frag);
    backend::TextureDescriptor descriptor;
    descriptor.width = 1;
    descriptor.height = 1;
    auto* white = static_cast<backend::Texture2DBackend*>(device->newTexture(descriptor));
    const uint8_t texel[4] = {255, 255, 255, 255};
    white->updateData(texel, 1, 1, 0);
    state->setTexture(state->getUniformLocation("u_texture"), 0, white);

    // Two quads of one material in two commands: one batch, drawn with 16-bit indices from the dynamic pair.
    auto corner = [](float x, float y, engine::Color4B color) {
        engine::V3F_C4B_T2F v;
        v.vertices = engine::Vec3(x, y, 0);
        v.colors = color;
        v.texCoords = engine::Tex2F{0, 0};
        return v;
    };
    const engine::Color4B red(255, 0, 0, 255);
    const engine::Color4B green(0, 255, 0, 255);
    std::vector<engine::V3F_C4B_T2F> left = {corner(-1, 1, red), corner(-1, -1, red), corner(0, 1, red),
                                             corner(0, -1, red)};
    std::vector<engine::V3F_C4B_T2F> right = {corner(0, 1, green), corner(0, -1, green), corner(1, 1, green),
                                              corner(1, -1, green)};
    std::vector<unsigned short> indices = {0, 1, 2, 2, 1, 3};
    engine::TrianglesCommand commands[2];
    std::vector<engine::V3F_C4B_T2F>* vertices[2] = {&left, &right};
    const auto attributes = state->getProgram()->getActiveAttributes();
    for (int i = 0; i < 2; ++i) {
        auto& pipeline = commands[i].getPipelineDescriptor();
        pipeline.programState = state;
        auto& layout = pipeline.vertexLayout;
        layout.setAttribute("a_position", attributes.at("a_position").location, backend::VertexFormat::FLOAT3, 0,
                            false);
        layout.setAttribute("a_color", attributes.at("a_color").location, backend::VertexFormat::UBYTE4,
                            offsetof(engine::V3F_C4B_T2F, colors), true);
        layout.setAttribute("a_texCoord", attributes.at("a_texCoord").location, backend::VertexFormat::FLOAT2,
                            offsetof(engine::V3F_C4B_T2F, texCoords), false);
        layout.setLayout(sizeof(engine::V3F_C4B_T2F));
        engine::TrianglesCommand::Triangles triangles;
        triangles.verts = vertices[i]->data();
        triangles.vertCount = 4;
        triangles.indices = indices.data();
        triangles.indexCount = 6;
        commands[i].init(0, white, engine::BlendFunc::DISABLE, triangles, engine::Mat4::IDENTITY, 0);
    }

    auto promise = std::make_shared<std::promise<Capture>>();
    auto future = promise->get_future();
    renderer.beginFrame();
    renderer.clear(engine::ClearFlag::COLOR, engine::Color4F(0, 0, 1, 1), 1, 0, -10000);
    renderer.addCommand(&commands[0]);
    renderer.addCommand(&commands[1]);
    renderer.render();
    renderer.getCommandBuffer()->captureScreen([promise](const unsigned char* pixels, int width, int height) {
        Capture capture;
        capture.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
        capture.width = width;
        capture.height = height;
        promise->set_value(std::move(capture));
    });
    renderer.endFrame();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Capture capture = future.get();
    capture.saveIfAsked("renderer");
    EXPECT_EQ(renderer.getDrawnBatches(), 1u);
    EXPECT_EQ(capture.at(200, 320), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(capture.at(700, 320), (Pixel{0, 255, 0, 255}));

    state->release();
    white->release();
}

} // namespace
} // namespace qelt::test
