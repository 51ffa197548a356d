// CPU cost of one draw through the renderer's Metal backend (program state, pipeline, command buffer, the
// Metal-shaped layer underneath) against the same draws made with plain GL calls, measured in the same run: 1,000
// small textured quads per frame, one draw each with its own transform, as unbatched sprites are drawn.
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"

#include "compat/metal/Device.h"
#include "compat/metal/GlApi.h"
#include "compat/metal/MetalLayer.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

namespace backend = engine::backend;

// Draws per frame. With the 40-column grid in translation(), 1,000 quads fill exactly 25 rows
// (1000 / 40 = 25), which is why the row divisor there is 25.
constexpr int kQuads = 1000;
// Width and height in pixels of the hidden window and of the offscreen render target; the quad
// size in quadVertices() is derived from it.
constexpr uint32_t kTargetSize = 256;

// Interleaved vertex shared by the backend path and the plain GL reference: 12 bytes of position,
// 4 of colour, 8 of texture coordinate, 24 in all. Both paths take their attribute offsets from
// offsetof on this struct, so reordering the fields keeps them in step.
struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// Two counter-clockwise triangles, six vertices with no index buffer, so each draw is glDrawArrays
// or drawArrays of 6. The half-width is 3/256 clip units; at 128 pixels per clip unit (256 pixels
// over 2 units) that is 1.5 pixels, so each quad is about 3 pixels wide. Colour is opaque white,
// so the output is just the sampled texel.
std::vector<Vertex> quadVertices()
{
    const float half = 3.0f / kTargetSize;
    return {{-half, half, 0, 255, 255, 255, 255, 0, 0},  {-half, -half, 0, 255, 255, 255, 255, 0, 1},
            {half, half, 0, 255, 255, 255, 255, 1, 0},   {half, half, 0, 255, 255, 255, 255, 1, 0},
            {-half, -half, 0, 255, 255, 255, 255, 0, 1}, {half, -half, 0, 255, 255, 255, 255, 1, 1}};
}

// Column-major matrix with the translation in elements 12 and 13, as glUniformMatrix4fv expects
// with transpose off. Quad i sits in column i % 40 and row i / 40: i = 0 gives (-0.9, -0.9), i =
// 999 gives column 39, row 24, so (0.855, 0.828), keeping every quad inside clip space.
std::array<float, 16> translation(int i)
{
    const float x = -0.9f + 1.8f * static_cast<float>(i % 40) / 40.0f;
    const float y = -0.9f + 1.8f * static_cast<float>(i / 40) / 25.0f;
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
}

// Needs glfwInit first. The 4.5 core context is needed for the direct-state-access calls the
// reference makes; returns null when the driver cannot give one, and callers skip on null.
GLFWwindow* hiddenWindow(const char* title)
{
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    return glfwCreateWindow(static_cast<int>(kTargetSize), static_cast<int>(kTargetSize), title, nullptr, nullptr);
}

// Nanoseconds per draw of the reference: the same draws as direct GL calls with a hand-written program, in a
// context of its own so that the layer's cache of GL state stays true. Negative when it cannot run.
double plainGlNanosecondsPerDraw(GLFWwindow* back)
{
    // A second window means a second context, so the GL state set below never touches the context
    // the layer caches state for.
    GLFWwindow* window = hiddenWindow("bench reference");
    if (window == nullptr) {
        return -1;
    }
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
    // Each shader is deleted right after attaching; GL only marks it and keeps it alive while the
    // program holds it.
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
    // Flags 0 give immutable storage that is filled once here and never written again.
    glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(corners.size() * sizeof(Vertex)), corners.data(), 0);
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    // Indices match the layout(location) values in vertexText; colour is four normalised unsigned
    // bytes, so 255 reads as 1.0.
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
    // A 4 × 4 RGBA8 texture of 64 bytes, every byte 200, the same fill the backend texture gets.
    glTextureStorage2D(textures[0], 1, GL_RGBA8, 4, 4);
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    glTextureSubImage2D(textures[0], 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(textures[0], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Render target of kTargetSize pixels attached to the framebuffer, so draws go offscreen and
    // not to the hidden window.
    glTextureStorage2D(textures[1], 1, GL_RGBA8, kTargetSize, kTargetSize);
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, textures[1], 0);
    std::vector<std::array<float, 16>> transforms;
    for (int i = 0; i < kQuads; ++i) {
        transforms.push_back(translation(i));
    }
    const GLfloat clear[4] = {0, 0, 0, 1};
    // One frame: state set once, then per quad a uniform upload, a texture bind and a draw, which
    // is the per-draw work the backend loop does, then a fence wait so the time covers the GPU
    // finishing the frame.
    auto drawFrame = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, clear);
        glUseProgram(program);
        glBindVertexArray(vao);
        glEnable(GL_BLEND);
        // Destination factor one minus source alpha, as in the backend's blend descriptor.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, kTargetSize, kTargetSize);
        for (int i = 0; i < kQuads; ++i) {
            glUniformMatrix4fv(0, 1, GL_FALSE, transforms[static_cast<size_t>(i)].data());
            glBindTextureUnit(0, textures[0]);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Timeout of 10 seconds in nanoseconds; the flush bit submits the fence so the wait can
        // end.
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000);
        glDeleteSync(fence);
    };
    // Untimed warm-up frame, so first-use costs stay out of the measurement.
    drawFrame();
    // 20 frames of 1,000 draws give 20,000 timed draws.
    constexpr int kFrames = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        drawFrame();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    // Switch back to the caller's context before destroying this window, so the benchmark's
    // context stays current afterwards.
    glfwMakeContextCurrent(back);
    glfwDestroyWindow(window);
    // For example 0.1 s over 20 × 1,000 draws gives 5,000 ns per draw.
    return seconds * 1e9 / (kFrames * kQuads);
}

void BM_BackendDrawCalls(benchmark::State& state)
{
    // glfwInit returns true again when GLFW is already initialised, so repeated runs pass here.
    if (glfwInit() != GLFW_TRUE) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    // The window, device and layer are statics: made on the first call and reused by every later
    // run of this benchmark in the process.
    static GLFWwindow* window = hiddenWindow("bench");
    if (window == nullptr) {
        state.SkipWithError("no OpenGL 4.5 core context");
        return;
    }
    glfwMakeContextCurrent(window);
    // Interval 0 turns off waiting for vertical sync.
    glfwSwapInterval(0);
    static auto mtlDevice = compat::mtl::Device::createSystemDefaultDevice();
    // The layer is only made when a device exists; either being null leaves layer null and the run
    // is skipped.
    static auto layer = mtlDevice != nullptr ? compat::mtl::MetalLayer::create(window, mtlDevice) : nullptr;
    if (layer == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    // The drawable matches the offscreen size that the viewport uses.
    layer->setDrawableSize({kTargetSize, kTargetSize, 1});
    // The layer is handed to the Metal backend on every run, before the device is fetched.
    backend::DeviceMTL::setCAMetalLayer(layer);
    backend::Device* device = backend::Device::getInstance();

    // Made with new and ended with release() at the end of the run, like the other backend objects
    // here.
    auto* programState = new backend::ProgramState(engine::shaders::positionTextureColor_vert,
                                                   engine::shaders::positionTextureColor_frag);
    // Looked up once; every draw in the loop reuses the location.
    const auto mvp = programState->getUniformLocation("u_MVPMatrix");
    backend::TextureDescriptor textureDescriptor;
    textureDescriptor.width = 4;
    textureDescriptor.height = 4;
    // A 4 × 4 texture filled with the same 200-valued texels as the reference, bound to slot 0 as
    // the reference binds unit 0.
    auto* texture = static_cast<backend::Texture2DBackend*>(device->newTexture(textureDescriptor));
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    texture->updateData(texels.data(), 4, 4, 0);
    programState->setTexture(programState->getUniformLocation("u_texture"), 0, texture);

    backend::RenderPipelineDescriptor pipelineDescriptor;
    pipelineDescriptor.programState = programState;
    backend::BlendDescriptor blend;
    blend.blendEnabled = true;
    blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    backend::BlendState* blendState = device->createBlendState(blend);
    // Retained here and released after timing; each retain below is paired with a release at the
    // end.
    blendState->retain();
    pipelineDescriptor.blendState = blendState;
    // Locations come from the linked program, not hard-coded, so the layout follows whatever the
    // shader was given; at() throws std::out_of_range if a named attribute is not active.
    const auto attributes = programState->getProgram()->getActiveAttributes();
    backend::VertexLayout layout;
    layout.setAttribute("a_position", attributes.at("a_position").location, backend::VertexFormat::FLOAT3,
                        offsetof(Vertex, x), false);
    layout.setAttribute("a_color", attributes.at("a_color").location, backend::VertexFormat::UBYTE4,
                        offsetof(Vertex, r), true);
    layout.setAttribute("a_texCoord", attributes.at("a_texCoord").location, backend::VertexFormat::FLOAT2,
                        offsetof(Vertex, u), false);
    layout.setLayout(sizeof(Vertex));
    pipelineDescriptor.vertexLayouts->push_back(layout);
    // One pipeline built up front and set on every draw.
    backend::RenderPipeline* pipeline = device->newRenderPipeline(pipelineDescriptor);
    backend::DepthStencilState* depthStencil = device->createDepthStencilState(backend::DepthStencilDescriptor{});
    depthStencil->retain();

    const auto corners = quadVertices();
    const auto size = static_cast<uint32_t>(corners.size() * sizeof(Vertex));
    // A static vertex buffer of 6 × 24 = 144 bytes, filled once.
    backend::Buffer* vertices = device->newBuffer(size, backend::BufferType::VERTEX, backend::BufferUsage::STATIC);
    vertices->updateData(corners.data(), size);
    std::vector<std::array<float, 16>> transforms;
    for (int i = 0; i < kQuads; ++i) {
        transforms.push_back(translation(i));
    }
    backend::CommandBuffer* commandBuffer = device->newCommandBuffer();
    backend::RenderPassDescriptor pass;
    // The same pass descriptor is passed to every beginRenderPass in the loop.
    pass.needClearColor = true;

    // Timed by wall clock around the whole state loop, so the framework's loop overhead is
    // included in the per-draw figure.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        commandBuffer->beginFrame();
        for (int i = 0; i < kQuads; ++i) {
            // What the renderer calls for every unbatched draw.
            commandBuffer->beginRenderPass(pass);
            commandBuffer->setViewport(0, 0, kTargetSize, kTargetSize);
            commandBuffer->setCullMode(backend::CullMode::NONE);
            commandBuffer->setWinding(backend::Winding::COUNTER_CLOCK_WISE);
            commandBuffer->setScissorRect(false, 0, 0, 0, 0);
            commandBuffer->setRenderPipeline(pipeline);
            commandBuffer->setDepthStencilState(depthStencil);
            commandBuffer->setStencilReferenceValue(0);
            commandBuffer->setVertexBuffer(0, vertices);
            // 64 bytes are the 16 floats of this quad's matrix, set on the shared program state
            // before it is handed to the command buffer for this draw.
            programState->setUniform(mvp, transforms[static_cast<size_t>(i)].data(), 64);
            commandBuffer->setProgramState(programState);
            commandBuffer->setLineWidth(1.0f);
            commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 0, 6);
            commandBuffer->endRenderPass();
        }
        // One beginFrame/endFrame pair per iteration, so an iteration is one frame of kQuads
        // draws.
        commandBuffer->endFrame();
    }
    // For example 3 iterations give 3,000 draws.
    const double draws = static_cast<double>(state.iterations()) * kQuads;
    const double backendNanoseconds =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / draws;
    state.SetItemsProcessed(state.iterations() * kQuads);
    state.counters["ns_per_draw"] = backendNanoseconds;

    commandBuffer->release();
    vertices->release();
    depthStencil->release();
    blendState->release();
    pipeline->release();
    texture->release();
    programState->release();

    // Runs after the backend objects are released; window is passed so the reference can make it
    // current again when done.
    const double reference = plainGlNanosecondsPerDraw(window);
    // A result of -1 means the reference could not run; the ratio counters are then left out.
    if (reference > 0) {
        // Both measured by the clock on the wall, each frame waited for, so the ratio is the backend's overhead.
        state.counters["plain_gl_ns_per_draw"] = reference;
        state.counters["backend_vs_plain_gl"] = backendNanoseconds / reference;
    }
}
// Wall time is reported, since each frame includes GPU work the CPU clock would not count;
// milliseconds suit a 1,000-draw frame.
BENCHMARK(BM_BackendDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
