// Render pipeline creation and how draws receive their uniforms.
#include "support/MtlTestSupport.h"

namespace qelt::test {
namespace {

using compat::glsl::ShaderKind;

class Pipeline : public MtlTest
{
};

// Each case starts from a descriptor that would otherwise be complete and breaks exactly one thing
// in it. Creation must then return null, and the error text must contain that case's phrase.
// Swapping the stages is reported the same way as having no vertex function at all.
TEST_F(Pipeline, IncompleteDescriptionsGiveNoPipelineAndSayWhy)
{
    auto vertex = compileStage(ShaderKind::Vertex, builtinShader("positionColor.vert"));
    auto fragment = compileStage(ShaderKind::Fragment, builtinShader("positionColor.frag"));
    ASSERT_NE(vertex, nullptr);
    struct Case
    {
        const char* name;
        std::function<void(mtl::RenderPipelineDescriptor&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"no vertex function", [](auto& d) { d.vertexFunction = nullptr; }, "no vertex function"},
        {"stages swapped", [&](auto& d) { std::swap(d.vertexFunction, d.fragmentFunction); }, "no vertex function"},
        {"a_color without a format",
         [](auto& d) { d.vertexDescriptor.attributes[1].format = mtl::VertexFormat::Invalid; },
         "a_color(1) is missing"},
        {"buffer without stride", [](auto& d) { d.vertexDescriptor.layouts[0].stride = 0; }, "no layout stride"},
        {"A8 colour attachment", [](auto& d) { d.colorAttachments[0].pixelFormat = mtl::PixelFormat::A8Unorm; },
         "cannot be rendered to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = vertex;
        descriptor.fragmentFunction = fragment;
        // The base layout reads position and colour as Float4 from buffer 0, with the stride taken
        // from TestVertex. The change is applied only after all of this is filled in, so the
        // case's own change is the single fault.
        descriptor.vertexDescriptor.attributes[0] = {mtl::VertexFormat::Float4, 0, 0};
        descriptor.vertexDescriptor.attributes[1] = {mtl::VertexFormat::Float4, 24, 0};
        descriptor.vertexDescriptor.layouts[0].stride = sizeof(TestVertex);
        descriptor.colorAttachments[0].pixelFormat = mtl::PixelFormat::BGRA8Unorm;
        c.change(descriptor);
        std::string error;
        // The error text comes back through the pointer argument, and the returned pipeline is
        // null.
        EXPECT_EQ(device->newRenderPipelineStateWithDescriptor(descriptor, &error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(Pipeline, LibrarySourceThatDoesNotCompileGivesTheCompilerLog)
{
    // The translated fragment output is compiled three ways: with a second entry appended, as bare
    // source with no interface, and unchanged. Each failure gives its own message in the error
    // string.
    auto context = compat::glsl::Context::initialize(compat::glsl::Target::Metal);
    auto shader = context->translate(ShaderKind::Fragment, "void main() { gl_FragColor = vec4(1.0); }", 0);
    ASSERT_TRUE(shader->status());
    std::string broken = *shader->output() + "\nvoid main() {}\n"; // a second main
    std::string error;
    EXPECT_EQ(device->newLibraryWithSource(broken, &error), nullptr);
    EXPECT_NE(error.find("compilation failed"), std::string::npos) << error;

    // This source is not reported as a compile failure. It fails later because the library has no
    // function interface.
    EXPECT_EQ(device->newLibraryWithSource("void main() {}", &error), nullptr);
    EXPECT_NE(error.find("no function interface"), std::string::npos) << error;

    // The unchanged translation must build. The lookup finds xlatMtlMain2 and gives null for
    // xlatMtlMain1.
    auto library = device->newLibraryWithSource(*shader->output(), &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->newFunctionWithName("xlatMtlMain1"), nullptr);
    EXPECT_NE(library->newFunctionWithName("xlatMtlMain2"), nullptr);
}

// Both draws bind their uniform bytes at vertex index 1. The left quad stays red only if the bytes
// set before the first draw stay with that draw after the second draw overwrites index 1 with
// green.
TEST_F(Pipeline, EachDrawUsesTheUniformBytesSetBeforeIt)
{
    auto pipeline =
        makePipeline(builtinShader("positionUniformColor.vert"), builtinShader("positionUniformColor.frag"));
    ASSERT_NE(pipeline, nullptr);
    auto target = makeTarget(8, 8);
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
    encoder->setRenderPipelineState(pipeline);
    // Passed whole at index 1: 16 floats of matrix followed by 4 floats of colour, 80 bytes in
    // all.
    const struct
    {
        std::array<float, 16> mvp;
        std::array<float, 4> color;
    } red{kIdentity, {1, 0, 0, 1}}, green{kIdentity, {0, 1, 0, 1}};
    const auto left = quad(-1, -1, 0, 1, {});
    const auto right = quad(0, -1, 1, 1, {});
    encoder->setVertexBuffer(makeVertices(left), 0, 0);
    encoder->setVertexBytes(&red, sizeof(red), 1);
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
    encoder->setVertexBuffer(makeVertices(right), 0, 0);
    encoder->setVertexBytes(&green, sizeof(green), 1);
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
    encoder->endEncoding();
    commitAndWait(commandBuffer);

    const auto pixels = readPixels(*target);
    // In the 8-wide target, x = 1 lies in the left quad (clip x from -1 to 0) and x = 6 lies in
    // the right quad.
    EXPECT_EQ(pixelAt(pixels, 8, 1, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 8, 6, 4), (Rgba{0, 255, 0, 255}));
}

// u_tint is declared in both stages but given different bytes in each. The expected green shows
// that the vertex stage reads u_tint from the fragment block, not from its own. The fragment then
// computes v_tint * 1 + u_tint * 0, which is green. With the vertex block's red, the pixel would
// be red instead.
TEST_F(Pipeline, UniformDeclaredInBothStagesTakesTheFragmentBytes)
{
    const std::string vertexText = R"(
attribute vec4 a_position;
uniform vec4 u_tint;
uniform mat4 u_MVPMatrix;
varying vec4 v_tint;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_tint = u_tint;
}
)";
    const std::string fragmentText = R"(
varying vec4 v_tint;
uniform float u_unusedInVertex;
uniform vec4 u_tint;
void main()
{
    gl_FragColor = v_tint * u_unusedInVertex + u_tint * 0.0;
}
)";
    auto pipeline = makePipeline(vertexText, fragmentText);
    ASSERT_NE(pipeline, nullptr);
    auto target = makeTarget(4, 4);
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
    encoder->setRenderPipelineState(pipeline);
    // Vertex block: u_tint at 0, u_MVPMatrix at 16. Fragment block: u_unusedInVertex at 0, u_tint at 16.
    struct
    {
        std::array<float, 4> tint;
        std::array<float, 16> mvp;
    } vertexBlock{{1, 0, 0, 1}, kIdentity};
    // u_unusedInVertex = 1 at offset 0, three floats of padding, then u_tint = (0, 1, 0, 1) at
    // offset 16.
    const std::array<float, 8> fragmentBlock = {1, 0, 0, 0, 0, 1, 0, 1};
    encoder->setVertexBytes(&vertexBlock, sizeof(vertexBlock), 1);
    encoder->setFragmentBytes(fragmentBlock.data(), sizeof(fragmentBlock), 1);
    const auto vertices = quad(-1, -1, 1, 1, {});
    encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
    encoder->endEncoding();
    commitAndWait(commandBuffer);
    // Index 5 of a 4x4 picture is column 1 of row 1, inside the full-screen quad.
    EXPECT_EQ(readPixels(*target)[5], (Rgba{0, 255, 0, 255}));
}

TEST_F(Pipeline, BoolUniformsTakeMetalByteLayout)
{
    const std::string fragmentText = R"(
uniform bvec3 u_flags;
uniform bool u_opaque;
void main()
{
    gl_FragColor = vec4(vec3(u_flags), u_opaque ? 1.0 : 0.5);
}
)";
    auto vertex = compileStage(ShaderKind::Vertex, builtinShader("positionColor.vert"));
    auto fragment = compileStage(ShaderKind::Fragment, fragmentText);
    // Only the fragment stage is checked here, because its interface gives the offsets that the
    // byte cases below rely on.
    ASSERT_NE(fragment, nullptr);
    // bvec3 takes 4 bytes at 0 (the fourth is padding), bool one byte at 4.
    const auto& uniforms = fragment->stageInterface().uniforms;
    ASSERT_EQ(uniforms.size(), 2u);
    EXPECT_EQ(uniforms[0].offset, 0u);
    EXPECT_EQ(uniforms[1].offset, 4u);
    EXPECT_EQ(fragment->stageInterface().uniformBlockSize, 8u);

    auto pipeline = makePipeline(vertex, fragment);
    ASSERT_NE(pipeline, nullptr);
    struct Case
    {
        std::array<uint8_t, 8> block;
        Rgba expected;
    };
    const Case cases[] = {
        {{1, 0, 1, 0, 1, 0, 0, 0}, Rgba{255, 0, 255, 255}},
        // Any non-zero byte is true, and the padding byte is never read.
        {{0, 7, 0, 1, 0, 0, 0, 0}, Rgba{0, 255, 0, 128}},
    };
    for (const Case& c : cases) {
        auto target = makeTarget(4, 4);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        encoder->setRenderPipelineState(pipeline);
        // The vertex stage gets just the 64-byte identity matrix at index 1, with no colour after
        // it.
        encoder->setVertexBytes(kIdentity.data(), 64, 1);
        encoder->setFragmentBytes(c.block.data(), c.block.size(), 1);
        const auto vertices = quad(-1, -1, 1, 1, {});
        encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        const Rgba got = readPixels(*target)[5];
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        // Alpha 0.5 may store as 127 or 128 in 8 bits, so only alpha is allowed to differ by one.
        EXPECT_NEAR(got.a, c.expected.a, 1);
    }
}

TEST_F(Pipeline, BlendingAndWriteMaskCombineWithWhatIsAlreadyThere)
{
    struct Case
    {
        const char* name;
        bool blending;
        mtl::ColorWriteMask mask;
        // Source is (0, 0.5, 0, 0.5); the target is cleared to (1, 0, 0, 1). Premultiplied
        // blending gives rgb = src + dst * (1 - 0.5) = (0.5, 0.5, 0) and alpha = 0.5 + 1 * 0.5 =
        // 1. The green-and-alpha mask keeps red at 255. The None mask keeps the whole clear
        // colour.
        Rgba expected; // half-transparent premultiplied green drawn over opaque red
    };
    const Case cases[] = {
        {"no blending", false, mtl::ColorWriteMask::All, Rgba{0, 128, 0, 128}},
        {"premultiplied alpha", true, mtl::ColorWriteMask::All, Rgba{128, 128, 0, 255}},
        {"green and alpha only", false, mtl::ColorWriteMask::Green | mtl::ColorWriteMask::Alpha,
         Rgba{255, 128, 0, 128}},
        {"nothing", false, mtl::ColorWriteMask::None, Rgba{255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blend factors are set in every case but take effect only where blendingEnabled is
        // true. In the other cases, only the write mask shapes the result.
        mtl::RenderPipelineColorAttachmentDescriptor color;
        color.blendingEnabled = c.blending;
        color.sourceRGBBlendFactor = mtl::BlendFactor::One;
        color.destinationRGBBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
        color.sourceAlphaBlendFactor = mtl::BlendFactor::One;
        color.destinationAlphaBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
        color.writeMask = c.mask;
        auto pipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                     mtl::PixelFormat::RGBA8Unorm, &color);
        auto target = makeTarget(4, 4);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target, {1, 0, 0, 1}));
        encoder->setRenderPipelineState(pipeline);
        encoder->setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        const auto vertices = quad(-1, -1, 1, 1, {0, 0.5f, 0, 0.5f});
        encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        const Rgba got = readPixels(*target)[5];
        // This allows a difference of one per channel, since 0.5 can round to 127 or 128.
        auto near = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 1; };
        EXPECT_TRUE(near(got.r, c.expected.r) && near(got.g, c.expected.g) && near(got.b, c.expected.b) &&
                    near(got.a, c.expected.a))
            << got;
    }
}

// A vertex with 4-byte colours: position at offset 0, colour at offset 16, 20 bytes per vertex.
// The colour attribute's format decides how those bytes become the shader's floats.
TEST_F(Pipeline, VertexFormatsFeedTheirInputs)
{
    struct ByteColorVertex
    {
        float x, y, z, w;
        uint8_t color[4];
    };
    struct Case
    {
        const char* name;
        mtl::VertexFormat colorFormat;
        uint8_t colorByte; // the red byte of the vertex colour
        Rgba expected;
    };
    // Normalized bytes map 255 to 1.0. The plain UChar4 format instead turns byte 1 into the float
    // 1.0. Both cases must give opaque red.
    const Case cases[] = {
        {"uchar4 normalized", mtl::VertexFormat::UChar4Normalized, 255, Rgba{255, 0, 0, 255}},
        {"uchar4 as integers read as floats", mtl::VertexFormat::UChar4, 1, Rgba{255, 0, 0, 255}},
    };
    auto vertex = compileStage(ShaderKind::Vertex, builtinShader("positionColor.vert"));
    auto fragment = compileStage(ShaderKind::Fragment, builtinShader("positionColor.frag"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = vertex;
        descriptor.fragmentFunction = fragment;
        descriptor.vertexDescriptor.attributes[0] = {mtl::VertexFormat::Float4, offsetof(ByteColorVertex, x), 0};
        descriptor.vertexDescriptor.attributes[1] = {c.colorFormat, offsetof(ByteColorVertex, color), 0};
        descriptor.vertexDescriptor.layouts[0].stride = sizeof(ByteColorVertex);
        descriptor.colorAttachments[0].pixelFormat = mtl::PixelFormat::RGBA8Unorm;
        std::string error;
        auto pipeline = device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        ASSERT_NE(pipeline, nullptr) << error;
        const uint8_t one = c.colorByte;
        const ByteColorVertex vertices[3] = {
            {-1, -1, 0, 1, {one, 0, 0, one}}, {3, -1, 0, 1, {one, 0, 0, one}}, {-1, 3, 0, 1, {one, 0, 0, one}}};
        // The vertices are copied into the buffer's contents before the buffer is bound for the
        // draw.
        auto buffer = device->newBufferWithLength(sizeof(vertices));
        std::memcpy(buffer->contents(), vertices, sizeof(vertices));
        auto target = makeTarget(4, 4);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        encoder->setRenderPipelineState(pipeline);
        encoder->setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        encoder->setVertexBuffer(buffer, 0, 0);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        // Index 5 is pixel (1, 1) of the 4x4 target, and the whole pixel must match exactly.
        EXPECT_EQ(readPixels(*target)[5], c.expected);
    }
}

} // namespace
} // namespace qelt::test
