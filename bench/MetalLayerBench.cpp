// Draw calls per second through the Metal-shaped layer: 1,000 small textured quads, one draw each with its own
// transform, as the renderer issues unbatched sprites, against the same draws made with plain GL calls.
#include "compat/glsl/Translator.h"
#include "compat/metal/Buffer.h"
#include "compat/metal/CommandBuffer.h"
#include "compat/metal/CommandQueue.h"
#include "compat/metal/Device.h"
#include "compat/metal/GlApi.h"
#include "compat/metal/Library.h"
#include "compat/metal/RenderCommandEncoder.h"
#include "compat/metal/RenderPassDescriptor.h"
#include "compat/metal/RenderPipelineState.h"
#include "compat/metal/SamplerState.h"
#include "compat/metal/Texture.h"

#include "PlainGlReference.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace mtl = compat::mtl;

using qelt::bench::kQuads;
using qelt::bench::kTargetSize;
using qelt::bench::quadVertices;
using qelt::bench::translation;
using qelt::bench::Vertex;

std::string builtinShader(const char* name)
{
    const auto path =
        std::filesystem::path(QELT_SOURCE_DIR) / "resources" / "shaders" / "builtin" / name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hidden window and device shared by both benchmarks; null without a display.
struct Scene
{
    GLFWwindow* window = nullptr;
    std::shared_ptr<mtl::Device> device;
    std::shared_ptr<mtl::CommandQueue> queue;
    std::shared_ptr<mtl::RenderPipelineState> pipeline;
    std::shared_ptr<mtl::Buffer> vertices;
    std::shared_ptr<mtl::Texture> texture;
    std::shared_ptr<mtl::SamplerState> sampler;
    std::shared_ptr<mtl::Texture> target;
    std::string failure;

    static Scene& get()
    {
        static Scene scene;
        return scene;
    }

private:
    Scene()
    {
        if (glfwInit() != GLFW_TRUE) {
            failure = "no display (run under xvfb-run)";
            return;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        if (window == nullptr) {
            failure = "no OpenGL 4.5 core context";
            return;
        }
        glfwMakeContextCurrent(window);
        device = mtl::Device::createSystemDefaultDevice();
        if (device == nullptr) {
            failure = "no device";
            return;
        }
        queue = device->newCommandQueue();
        auto translator = compat::glsl::Context::initialize(compat::glsl::Target::Metal);
        auto function = [&](compat::glsl::ShaderKind kind, const char* file, const char* entry) {
            auto shader = translator->translate(kind, builtinShader(file), 0);
            std::string error;
            auto library =
                shader->output() != nullptr ? device->newLibraryWithSource(*shader->output(), &error) : nullptr;
            return library != nullptr ? library->newFunctionWithName(entry) : nullptr;
        };
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction =
            function(compat::glsl::ShaderKind::Vertex, "positionTextureColor.vert", "xlatMtlMain1");
        descriptor.fragmentFunction =
            function(compat::glsl::ShaderKind::Fragment, "positionTextureColor.frag", "xlatMtlMain2");
        if (descriptor.vertexFunction == nullptr || descriptor.fragmentFunction == nullptr) {
            failure = "the textured-colour program did not translate";
            return;
        }
        for (const auto& input : descriptor.vertexFunction->stageInterface().inputs) {
            auto& attribute = descriptor.vertexDescriptor.attributes[static_cast<size_t>(input.location)];
            if (input.name == "a_position") {
                attribute = {mtl::VertexFormat::Float3, offsetof(Vertex, x), 0};
            } else if (input.name == "a_color") {
                attribute = {mtl::VertexFormat::UChar4Normalized, offsetof(Vertex, r), 0};
            } else if (input.name == "a_texCoord") {
                attribute = {mtl::VertexFormat::Float2, offsetof(Vertex, u), 0};
            }
        }
        descriptor.vertexDescriptor.layouts[0].stride = sizeof(Vertex);
        descriptor.colorAttachments[0].pixelFormat = mtl::PixelFormat::BGRA8Unorm;
        descriptor.colorAttachments[0].blendingEnabled = true;
        descriptor.colorAttachments[0].destinationRGBBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
        std::string error;
        pipeline = device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        if (pipeline == nullptr) {
            failure = error;
            return;
        }
        const auto corners = quadVertices();
        vertices = device->newBufferWithLength(corners.size() * sizeof(Vertex));
        std::memcpy(vertices->contents(), corners.data(), corners.size() * sizeof(Vertex));
        texture = device->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, 4, 4, false));
        std::vector<uint8_t> texels(4 * 4 * 4, 200);
        texture->replaceRegion(mtl::Region::make2D(0, 0, 4, 4), 0, texels.data(), 16);
        sampler = device->newSamplerStateWithDescriptor(mtl::SamplerDescriptor{});
        auto targetDescriptor =
            mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::BGRA8Unorm, kTargetSize, kTargetSize, false);
        targetDescriptor.usage = mtl::TextureUsage::ShaderRead | mtl::TextureUsage::RenderTarget;
        target = device->newTextureWithDescriptor(targetDescriptor);
    }
};

void BM_LayerDrawCalls(benchmark::State& state)
{
    Scene& scene = Scene::get();
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    glfwMakeContextCurrent(scene.window);
    std::vector<std::array<float, 16>> transforms;
    for (int i = 0; i < kQuads; ++i) {
        transforms.push_back(translation(i));
    }
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = scene.target;
    pass.colorAttachments[0].loadAction = mtl::LoadAction::Clear;
    for (auto _ : state) {
        auto commandBuffer = scene.queue->commandBuffer();
        commandBuffer->enqueue();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        for (int i = 0; i < kQuads; ++i) {
            // What the renderer sets before every draw.
            encoder->setViewport(mtl::Viewport{0, 0, kTargetSize, kTargetSize, -1, 1});
            encoder->setCullMode(mtl::CullMode::None);
            encoder->setFrontFacingWinding(mtl::Winding::CounterClockwise);
            encoder->setScissorRect(mtl::ScissorRect{0, 0, kTargetSize, kTargetSize});
            encoder->setRenderPipelineState(scene.pipeline);
            encoder->setVertexBuffer(scene.vertices, 0, 0);
            encoder->setVertexBytes(transforms[static_cast<size_t>(i)].data(), 64, 1);
            encoder->setFragmentTexture(scene.texture, 0);
            encoder->setFragmentSamplerState(scene.sampler, 0);
            encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        }
        encoder->endEncoding();
        commandBuffer->commit();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_LayerDrawCalls)->Unit(benchmark::kMillisecond);

// The reference: the same draws as direct GL calls with a hand-written program, in a context of its own so that
// the layer's cache of GL state stays true.
void BM_PlainGlDrawCalls(benchmark::State& state)
{
    Scene& scene = Scene::get();
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    static GLFWwindow* window = glfwCreateWindow(64, 64, "bench reference", nullptr, nullptr);
    if (window == nullptr) {
        state.SkipWithError("no second OpenGL context");
        return;
    }
    glfwMakeContextCurrent(window);
    {
        qelt::bench::PlainGlReference reference;
        for (auto _ : state) {
            reference.drawFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    glfwMakeContextCurrent(scene.window);
}
BENCHMARK(BM_PlainGlDrawCalls)->Unit(benchmark::kMillisecond);

} // namespace
