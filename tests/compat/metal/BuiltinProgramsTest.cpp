// The engine's sixteen built-in programs translate, link and draw through the layer.
#include "support/MtlTestSupport.h"

namespace qelt::test {
namespace {

using mtl::DataType;

class BuiltinPrograms : public MtlTest
{
protected:
    // Identity for u_MVPMatrix, 0.5 in every float component of the other uniforms, 0 in integers.
    static std::vector<uint8_t> uniformBlock(const mtl::FunctionInterface& interface)
    {
        // Zero-filled and sized to the reflected block, so integer, bool and padding bytes stay 0.
        std::vector<uint8_t> block(interface.uniformBlockSize, 0);
        for (const auto& u : interface.uniforms) {
            if (u.name == "u_MVPMatrix") {
                // The identity matrix lets positions pass through unchanged; continue keeps the
                // 0.5 fill from overwriting it.
                std::memcpy(block.data() + u.offset, kIdentity.data(), sizeof(kIdentity));
                continue;
            }
            // Only float scalars, vectors and matrices get 0.5, so no other type is filled.
            const bool floats = u.type == DataType::Float || u.type == DataType::Float2 || u.type == DataType::Float3 ||
                                u.type == DataType::Float4 || u.type == DataType::Float2x2 ||
                                u.type == DataType::Float3x3 || u.type == DataType::Float4x4;
            if (floats) {
                const float half = 0.5f;
                // Fills metalSize × count / 4 four-byte words. If metalSize gives 16 for a type,
                // an array of 2 fills 8 floats, padding included.
                for (uint32_t i = 0; i < mtl::metalSize(u.type) * u.count / 4; ++i) {
                    std::memcpy(block.data() + u.offset + i * 4, &half, 4);
                }
            }
        }
        return block;
    }
};

TEST_F(BuiltinPrograms, EachTranslatesLinksAndDraws)
{
    struct Case
    {
        const char* role;
        const char* vertex;
        const char* fragment;
        bool points;
    };
    // Sixteen programs; most fragment programs share positionTextureColor.vert, and
    // positionColor.frag serves three vertex programs.
    const Case cases[] = {
        {"textured colour", "positionTextureColor.vert", "positionTextureColor.frag", false},
        {"separate alpha texture", "positionTextureColor.vert", "positionTextureColorAlphaTexture.frag", false},
        {"label, distance field", "positionTextureColor.vert", "labelDistanceField.frag", false},
        {"label, plain", "positionTextureColor.vert", "labelNormal.frag", false},
        {"label, outline or shadow", "positionTextureColor.vert", "labelOutline.frag", false},
        {"label, distance-field glow", "positionTextureColor.vert", "labelDistanceFieldGlow.frag", false},
        {"draw-node triangles", "drawNodeTriangles.vert", "drawNodeTriangles.frag", false},
        {"draw-node points", "drawNodePoints.vert", "positionColor.frag", true},
        {"position and colour", "positionColor.vert", "positionColor.frag", false},
        {"radial gradient", "radialGradient.vert", "radialGradient.frag", false},
        {"position and texture", "positionTexture.vert", "positionTexture.frag", false},
        {"alpha test", "positionTextureColor.vert", "alphaTest.frag", false},
        {"position and uniform colour", "positionUniformColor.vert", "positionUniformColor.frag", false},
        {"grey, separate alpha texture", "positionTextureColor.vert", "greyAlphaTexture.frag", false},
        {"grey", "positionTextureColor.vert", "grey.frag", false},
        {"3D position and colour", "position3DColor.vert", "positionColor.frag", false},
    };
    // A 1×1 opaque white texture with a default sampler goes into every texture slot any fragment
    // program reflects, so sampling always returns white.
    auto white = device->newTextureWithDescriptor(
        mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, 1, 1, false));
    const uint8_t opaqueWhite[4] = {255, 255, 255, 255};
    ASSERT_TRUE(white->replaceRegion(mtl::Region::make2D(0, 0, 1, 1), 0, opaqueWhite, 4));
    auto sampler = device->newSamplerStateWithDescriptor(mtl::SamplerDescriptor{});
    // 0.25 × 255 = 63.75 rounds to 64 per channel, the colour the clearing pass leaves behind.
    const Rgba cleared{64, 64, 64, 64};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const auto vertexFunction = compileStage(compat::glsl::ShaderKind::Vertex, builtinShader(c.vertex));
        const auto fragmentFunction = compileStage(compat::glsl::ShaderKind::Fragment, builtinShader(c.fragment));
        auto pipeline = makePipeline(vertexFunction, fragmentFunction);
        ASSERT_NE(pipeline, nullptr);
        const auto& inputs = vertexFunction->stageInterface().inputs;
        // Every program's vertex stage must reflect a_position among its inputs.
        EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const auto& i) { return i.name == "a_position"; }));

        auto target = makeTarget(8, 8);
        auto commandBuffer = queue->commandBuffer();
        auto encoder =
            commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target, {0.25, 0.25, 0.25, 0.25}));
        encoder->setRenderPipelineState(pipeline);
        const auto vertexBytes = uniformBlock(vertexFunction->stageInterface());
        const auto fragmentBytes = uniformBlock(fragmentFunction->stageInterface());
        // Uniforms go to buffer slot 1 of each stage, matching uniformBufferIndex; slot 0 carries
        // the vertices.
        encoder->setVertexBytes(vertexBytes.data(), vertexBytes.size(), 1);
        encoder->setFragmentBytes(fragmentBytes.data(), fragmentBytes.size(), 1);
        // Each reflected texture's index serves both the texture slot and the sampler slot.
        for (const auto& texture : fragmentFunction->stageInterface().textures) {
            encoder->setFragmentTexture(white, texture.index);
            encoder->setFragmentSamplerState(sampler, texture.index);
        }
        if (c.points) {
            // Texture coordinate u is the point size.
            const std::vector<TestVertex> point = {{0.1f, 0.1f, 0, 1, 4, 0, 1, 1, 1, 1}};
            encoder->setVertexBuffer(makeVertices(point), 0, 0);
            encoder->drawPrimitives(mtl::PrimitiveType::Point, 0, 1);
        } else {
            // The quad spans the whole target, so the centre pixel that is checked is drawn.
            const auto vertices = quad(-1, -1, 1, 1, {1, 1, 1, 1});
            encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
            encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
        }
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        // Any colour other than the cleared grey counts as drawn; the exact colour is not checked.
        EXPECT_NE(pixelAt(readPixels(*target), 8, 4, 3), cleared);
    }
}

TEST_F(BuiltinPrograms, TexturedColourMultipliesVertexColourByTheTexture)
{
    auto pipeline =
        makePipeline(builtinShader("positionTextureColor.vert"), builtinShader("positionTextureColor.frag"));
    auto texture = device->newTextureWithDescriptor(
        mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, 1, 1, false));
    // An orange texel; its blue is 0, so the vertex colour's 0.5 blue still gives 0.
    const uint8_t texel[4] = {255, 128, 0, 255};
    ASSERT_TRUE(texture->replaceRegion(mtl::Region::make2D(0, 0, 1, 1), 0, texel, 4));
    auto target = makeTarget(4, 4);
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
    encoder->setRenderPipelineState(pipeline);
    // A transform that scales x by 0.5 shows that the matrix arrives in column order.
    std::array<float, 16> scaleX = kIdentity;
    // Scaling x by 0.5 narrows the quad to NDC [-0.5, 0.5]. In a 4-wide target, pixel centres 0.5
    // and 3.5 map to -0.75 and 0.75, outside it, while 1.5 maps to -0.25, inside.
    scaleX[0] = 0.5f;
    encoder->setVertexBytes(scaleX.data(), sizeof(scaleX), 1);
    encoder->setFragmentTexture(texture, 0);
    const auto vertices = quad(-1, -1, 1, 1, {1, 1, 0.5f, 1});
    encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
    encoder->endEncoding();
    commitAndWait(commandBuffer);

    const auto pixels = readPixels(*target);
    // Columns 0 and 3 keep the default clear, opaque black. Column 1 shows the texel multiplied by
    // vertex colour (1, 1, 0.5, 1), which equals the texel.
    EXPECT_EQ(pixelAt(pixels, 4, 0, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 1), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 3, 1), (Rgba{0, 0, 0, 255}));
}

} // namespace
} // namespace qelt::test
