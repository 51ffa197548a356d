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

// Draws per iteration, filling 25 rows of the 40-column grid in translation().
constexpr int kQuads = 1000;
// Size in pixels of the offscreen target and of both viewports.
constexpr uint32_t kTargetSize = 256;

// 24-byte interleaved vertex; the vertex descriptor in Scene and the GL attributes take their
// offsets from this struct.
struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// Reads the whole file below QELT_SOURCE_DIR, a path given at build time; an unreadable file gives
// an empty string.
std::string builtinShader(const char* name)
{
    const auto path =
        std::filesystem::path(QELT_SOURCE_DIR) / "resources" / "shaders" / "builtin" / name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 6 x 6 pixel quad per draw, laid out on a grid, with a translation per quad.
std::vector<Vertex> quadVertices()
{
    // Half-width of 3/256 clip units, 1.5 pixels at 128 pixels per clip unit.
    const float half = 3.0f / kTargetSize;
    const Vertex corners[6] = {{-half, half, 0, 255, 255, 255, 255, 0, 0},  {-half, -half, 0, 255, 255, 255, 255, 0, 1},
                               {half, half, 0, 255, 255, 255, 255, 1, 0},   {half, half, 0, 255, 255, 255, 255, 1, 0},
                               {-half, -half, 0, 255, 255, 255, 255, 0, 1}, {half, -half, 0, 255, 255, 255, 255, 1, 1}};
    // Copies the six corners into a new vector for each caller.
    return std::vector<Vertex>(std::begin(corners), std::end(corners));
}

// Column-major translation for quad i: column i % 40, row i / 40, so i = 41 lands at (-0.855,
// -0.828).
std::array<float, 16> translation(int i)
{
    const float x = -0.9f + 1.8f * static_cast<float>(i % 40) / 40.0f;
    const float y = -0.9f + 1.8f * static_cast<float>(i / 40) / 25.0f;
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
}

// The hidden window and device shared by both benchmarks; null without a display.
struct Scene
{
    // Stays null when GLFW or the context cannot be made.
    GLFWwindow* window = nullptr;
    std::shared_ptr<mtl::Device> device;
    std::shared_ptr<mtl::CommandQueue> queue;
    std::shared_ptr<mtl::RenderPipelineState> pipeline;
    std::shared_ptr<mtl::Buffer> vertices;
    std::shared_ptr<mtl::Texture> texture;
    std::shared_ptr<mtl::SamplerState> sampler;
    std::shared_ptr<mtl::Texture> target;
    // Empty only when every step of the constructor finished; otherwise it holds the first failure
    // and the members after that step stay null.
    std::string failure;

    // A function-local static: built once on first call, shared by both benchmarks.
    static Scene& get()
    {
        static Scene scene;
        return scene;
    }

private:
    // Private, so get() is the only way to build it. Each step returns early on failure, setting
    // failure first.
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
        // 64 × 64 is enough, since the window only provides the context and drawing goes to
        // target.
        window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        if (window == nullptr) {
            failure = "no OpenGL 4.5 core context";
            return;
        }
        // Made current before the device and every object after it are created.
        glfwMakeContextCurrent(window);
        device = mtl::Device::createSystemDefaultDevice();
        if (device == nullptr) {
            failure = "no device";
            return;
        }
        queue = device->newCommandQueue();
        auto translator = compat::glsl::Context::initialize(compat::glsl::Target::Metal);
        // Translates one built-in GLSL shader to Metal source, compiles it into a library and
        // fetches the named entry; any failed step gives null. Compile errors are written into a
        // local string that is not read.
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
        // Each vertex input is placed at the location the translated stage reports, with its
        // format and offset chosen by name and buffer index 0; inputs with other names are left as
        // they are.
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
        // Stride of 24 bytes, one Vertex.
        descriptor.vertexDescriptor.layouts[0].stride = sizeof(Vertex);
        // Matches the target texture's format.
        descriptor.colorAttachments[0].pixelFormat = mtl::PixelFormat::BGRA8Unorm;
        descriptor.colorAttachments[0].blendingEnabled = true;
        // Same destination factor as the reference's glBlendFunc.
        descriptor.colorAttachments[0].destinationRGBBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
        std::string error;
        pipeline = device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        if (pipeline == nullptr) {
            failure = error;
            return;
        }
        const auto corners = quadVertices();
        vertices = device->newBufferWithLength(corners.size() * sizeof(Vertex));
        // Six vertices of 24 bytes, 144 bytes, copied into the buffer's storage.
        std::memcpy(vertices->contents(), corners.data(), corners.size() * sizeof(Vertex));
        texture = device->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, 4, 4, false));
        std::vector<uint8_t> texels(4 * 4 * 4, 200);
        // Bytes per row of 16: 4 pixels × 4 bytes.
        texture->replaceRegion(mtl::Region::make2D(0, 0, 4, 4), 0, texels.data(), 16);
        sampler = device->newSamplerStateWithDescriptor(mtl::SamplerDescriptor{});
        auto targetDescriptor =
            mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::BGRA8Unorm, kTargetSize, kTargetSize, false);
        // The target is both rendered into and readable by shaders.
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
    // Makes the scene's context current, whichever benchmark ran before.
    glfwMakeContextCurrent(scene.window);
    std::vector<std::array<float, 16>> transforms;
    for (int i = 0; i < kQuads; ++i) {
        transforms.push_back(translation(i));
    }
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = scene.target;
    // The target is cleared when the encoder begins, once per iteration.
    pass.colorAttachments[0].loadAction = mtl::LoadAction::Clear;
    for (auto _ : state) {
        // One command buffer, one encoder and one commit per iteration, i.e. one frame of kQuads
        // draws.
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
            // The 64-byte matrix goes in at buffer index 1, with the vertices at index 0.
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
    // The scene gives the skip check and the context to restore at the end.
    Scene& scene = Scene::get();
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    // Made once per process; window hints set in Scene's constructor persist in GLFW, so this
    // window also gets a hidden 4.5 core context.
    static GLFWwindow* window = glfwCreateWindow(64, 64, "bench reference", nullptr, nullptr);
    if (window == nullptr) {
        state.SkipWithError("no second OpenGL context");
        return;
    }
    // From here on GL calls go to the reference context until the restore at the end.
    glfwMakeContextCurrent(window);
    const char* vertexText = "#version 450 core\n"
                             "layout(location = 0) in vec3 a_position;\n"
                             "layout(location = 1) in vec4 a_color;\n"
                             "layout(location = 2) in vec2 a_texCoord;\n"
                             "layout(location = 0) uniform mat4 u_MVPMatrix;\n"
                             "out vec4 v_color; out vec2 v_texCoord;\n"
                             "void main() { gl_Position = u_MVPMatrix * vec4(a_position, 1.0);\n"
                             "    v_color = a_color; v_texCoord = a_texCoord; }\n";
    const char* fragmentText = "#version 450 core\n"
                               "in vec4 v_color; in vec2 v_texCoord;\n"
                               "layout(binding = 0) uniform sampler2D u_texture;\n"
                               "layout(location = 0) out vec4 color;\n"
                               "void main() { color = v_color * texture(u_texture, v_texCoord); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertexText}, {GL_FRAGMENT_SHADER, fragmentText}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    const auto corners = quadVertices();
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(corners.size() * sizeof(Vertex)), corners.data(), 0);
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    const std::array<std::tuple<GLuint, GLint, GLenum, GLboolean, GLuint>, 3> attributes = {{
        {0, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, x)},
        {1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, r)},
        {2, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u)},
    }};
    for (const auto& [index, size, type, normalized, offset] : attributes) {
        glEnableVertexArrayAttrib(vao, index);
        glVertexArrayAttribFormat(vao, index, size, type, normalized, offset);
        glVertexArrayAttribBinding(vao, index, 0);
    }
    glVertexArrayVertexBuffer(vao, 0, buffer, 0, sizeof(Vertex));
    GLuint textures[2] = {};
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    glTextureStorage2D(textures[0], 1, GL_RGBA8, 4, 4);
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    glTextureSubImage2D(textures[0], 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(textures[0], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureStorage2D(textures[1], 1, GL_RGBA8, kTargetSize, kTargetSize);
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, textures[1], 0);
    std::vector<std::array<float, 16>> transforms;
    for (int i = 0; i < kQuads; ++i) {
        transforms.push_back(translation(i));
    }
    const GLfloat clear[4] = {0, 0, 0, 1};
    // One frame per iteration, closed by the fence wait so the GPU's work is in the time.
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, clear);
        glUseProgram(program);
        glBindVertexArray(vao);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, kTargetSize, kTargetSize);
        for (int i = 0; i < kQuads; ++i) {
            glUniformMatrix4fv(0, 1, GL_FALSE, transforms[static_cast<size_t>(i)].data());
            glBindTextureUnit(0, textures[0]);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // 10-second timeout in nanoseconds; the flush bit submits the fence.
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000);
        glDeleteSync(fence);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    // Puts the scene's context back for the layer benchmark.
    glfwMakeContextCurrent(scene.window);
}
BENCHMARK(BM_PlainGlDrawCalls)->Unit(benchmark::kMillisecond);

} // namespace
