// Fixture for tests of the Metal-shaped layer: a hidden GLFW window with an OpenGL 4.5 core context (one per test
// process), a device and queue over it, and helpers to make targets, read them back and build pipelines from GLSL.
#pragma once

#include "compat/glsl/Translator.h"
#include "support/SourceTree.h"
#include "compat/metal/BlitCommandEncoder.h"
#include "compat/metal/Buffer.h"
#include "compat/metal/CommandBuffer.h"
#include "compat/metal/CommandQueue.h"
#include "compat/metal/DepthStencilState.h"
#include "compat/metal/Device.h"
#include "compat/metal/Library.h"
#include "compat/metal/RenderCommandEncoder.h"
#include "compat/metal/RenderPassDescriptor.h"
#include "compat/metal/RenderPipelineState.h"
#include "compat/metal/SamplerState.h"
#include "compat/metal/Texture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace qelt::test {

namespace mtl = compat::mtl;

// What GLFW last reported, so that a window that could not be made says why.
inline std::string& lastGlfwError()
{
    static std::string text;
    return text;
}

// The process's hidden window; null when no display or no OpenGL 4.5 core context is available.
inline GLFWwindow* mtlTestWindow()
{
    struct Holder
    {
        GLFWwindow* window = nullptr;
        Holder()
        {
            glfwSetErrorCallback([](int code, const char* description) {
                lastGlfwError() = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
            });
            if (glfwInit() != GLFW_TRUE) {
                return;
            }
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
            glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
            glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
            window = glfwCreateWindow(64, 64, "compat tests", nullptr, nullptr);
        }
        // The window and GLFW stay until the process ends: terminating unloads the GL driver, after which leak
        // reports from inside it can no longer be attributed (and so suppressed) by library name.
    };
    static Holder holder;
    return holder.window;
}

// A built-in shader text from resources/shaders/builtin.
inline std::string builtinShader(const std::string& fileName)
{
    // Not from __FILE__: with a compiler cache's base folder it is relative, and then depends on the working folder.
    const auto path = std::filesystem::path(qelt::test::sourceDir()) / "resources" / "shaders" / "builtin" / fileName;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}

// Vertex of the test pipelines: position, texture coordinates, colour.
struct TestVertex
{
    float x, y, z, w;
    float u, v;
    float r, g, b, a;
};

class MtlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = mtlTestWindow();
        ASSERT_NE(window, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run); "
                                   << lastGlfwError();
        glfwMakeContextCurrent(window);
        device = mtl::Device::createSystemDefaultDevice();
        ASSERT_NE(device, nullptr);
        queue = device->newCommandQueue();
        ASSERT_NE(queue, nullptr);
    }

    std::shared_ptr<mtl::Texture> makeTarget(uint32_t width, uint32_t height,
                                             mtl::PixelFormat format = mtl::PixelFormat::RGBA8Unorm)
    {
        auto descriptor = mtl::TextureDescriptor::texture2DDescriptor(format, width, height, false);
        descriptor.usage = mtl::TextureUsage::ShaderRead | mtl::TextureUsage::RenderTarget;
        return device->newTextureWithDescriptor(descriptor);
    }

    // Level 0 of a 4-byte-per-pixel texture, top row first, as pixels in memory byte order.
    std::vector<Rgba> readPixels(const mtl::Texture& texture)
    {
        std::vector<Rgba> pixels(static_cast<size_t>(texture.width()) * texture.height());
        EXPECT_TRUE(texture.getBytes(pixels.data(), texture.width() * 4,
                                     mtl::Region::make2D(0, 0, texture.width(), texture.height()), 0));
        return pixels;
    }

    static Rgba pixelAt(const std::vector<Rgba>& pixels, uint32_t width, uint32_t x, uint32_t y)
    {
        return pixels[static_cast<size_t>(y) * width + x];
    }

    // Commits and waits until the buffer's completed handlers have run.
    void commitAndWait(const std::shared_ptr<mtl::CommandBuffer>& commandBuffer)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        commandBuffer->addCompletedHandler([done] { done->set_value(); });
        commandBuffer->commit();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    // The depth and stencil states the tests draw with: a depth test that writes, a stencil mark (the reference
    // replaces what is there) and a stencil test (passes where the stencil equals the reference).
    struct DepthStencilStates
    {
        mtl::DepthStencilDescriptor lessWrite;
        mtl::DepthStencilDescriptor marking;
        mtl::DepthStencilDescriptor testing;
    };
    static DepthStencilStates depthStencilStates()
    {
        DepthStencilStates states;
        states.lessWrite.depthCompareFunction = mtl::CompareFunction::Less;
        states.lessWrite.depthWriteEnabled = true;
        mtl::StencilDescriptor mark;
        mark.depthStencilPassOperation = mtl::StencilOperation::Replace;
        states.marking.frontFaceStencil = mark;
        states.marking.backFaceStencil = mark;
        mtl::StencilDescriptor equal;
        equal.stencilCompareFunction = mtl::CompareFunction::Equal;
        states.testing.frontFaceStencil = equal;
        states.testing.backFaceStencil = equal;
        return states;
    }

    static mtl::RenderPassDescriptor clearingPass(const std::shared_ptr<mtl::Texture>& target,
                                                  mtl::ClearColor color = {0.0, 0.0, 0.0, 1.0})
    {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = mtl::LoadAction::Clear;
        pass.colorAttachments[0].storeAction = mtl::StoreAction::Store;
        pass.colorAttachments[0].clearColor = color;
        return pass;
    }

    std::shared_ptr<mtl::Function> compileStage(compat::glsl::ShaderKind kind, const std::string& text)
    {
        auto context = compat::glsl::Context::initialize(compat::glsl::Target::Metal);
        auto shader = context->translate(kind, text, 0);
        EXPECT_TRUE(shader->status()) << shader->log();
        if (!shader->status()) {
            return nullptr;
        }
        std::string error;
        auto library = device->newLibraryWithSource(*shader->output(), &error);
        EXPECT_NE(library, nullptr) << error;
        if (library == nullptr) {
            return nullptr;
        }
        return library->newFunctionWithName(kind == compat::glsl::ShaderKind::Vertex ? "xlatMtlMain1" : "xlatMtlMain2");
    }

    // A pipeline reading TestVertex: a_position (vec4, or vec3 when the shader says so), a_texCoord and a_color.
    std::shared_ptr<mtl::RenderPipelineState>
    makePipeline(const std::string& vertexText, const std::string& fragmentText,
                 mtl::PixelFormat colorFormat = mtl::PixelFormat::RGBA8Unorm,
                 const mtl::RenderPipelineColorAttachmentDescriptor* color = nullptr,
                 mtl::PixelFormat depthFormat = mtl::PixelFormat::Invalid)
    {
        auto vertex = compileStage(compat::glsl::ShaderKind::Vertex, vertexText);
        auto fragment = compileStage(compat::glsl::ShaderKind::Fragment, fragmentText);
        return makePipeline(vertex, fragment, colorFormat, color, depthFormat);
    }

    std::shared_ptr<mtl::RenderPipelineState>
    makePipeline(const std::shared_ptr<mtl::Function>& vertex, const std::shared_ptr<mtl::Function>& fragment,
                 mtl::PixelFormat colorFormat = mtl::PixelFormat::RGBA8Unorm,
                 const mtl::RenderPipelineColorAttachmentDescriptor* color = nullptr,
                 mtl::PixelFormat depthFormat = mtl::PixelFormat::Invalid)
    {
        if (vertex == nullptr || fragment == nullptr) {
            return nullptr;
        }
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = vertex;
        descriptor.fragmentFunction = fragment;
        for (const auto& input : descriptor.vertexFunction->stageInterface().inputs) {
            auto& attribute = descriptor.vertexDescriptor.attributes[static_cast<size_t>(input.location)];
            if (input.name == "a_position") {
                attribute.format =
                    input.type == mtl::DataType::Float3 ? mtl::VertexFormat::Float3 : mtl::VertexFormat::Float4;
                attribute.offset = offsetof(TestVertex, x);
            } else if (input.name == "a_texCoord") {
                attribute.format = mtl::VertexFormat::Float2;
                attribute.offset = offsetof(TestVertex, u);
            } else if (input.name == "a_color") {
                attribute.format = mtl::VertexFormat::Float4;
                attribute.offset = offsetof(TestVertex, r);
            }
        }
        descriptor.vertexDescriptor.layouts[0].stride = sizeof(TestVertex);
        if (color != nullptr) {
            descriptor.colorAttachments[0] = *color;
        }
        descriptor.colorAttachments[0].pixelFormat = colorFormat;
        descriptor.depthAttachmentPixelFormat = depthFormat;
        std::string error;
        auto pipeline = device->newRenderPipelineStateWithDescriptor(descriptor, &error);
        EXPECT_NE(pipeline, nullptr) << error;
        return pipeline;
    }

    std::shared_ptr<mtl::Buffer> makeVertices(const std::vector<TestVertex>& vertices)
    {
        auto buffer = device->newBufferWithLength(vertices.size() * sizeof(TestVertex));
        std::memcpy(buffer->contents(), vertices.data(), vertices.size() * sizeof(TestVertex));
        return buffer;
    }

    // Two triangles covering the rectangle between the clip-space corners, v = 0 at the top edge (y1).
    static std::vector<TestVertex> quad(float x0, float y0, float x1, float y1, std::array<float, 4> color,
                                        float z = 0.0f)
    {
        const TestVertex tl{x0, y1, z, 1, 0, 0, color[0], color[1], color[2], color[3]};
        const TestVertex bl{x0, y0, z, 1, 0, 1, color[0], color[1], color[2], color[3]};
        const TestVertex tr{x1, y1, z, 1, 1, 0, color[0], color[1], color[2], color[3]};
        const TestVertex br{x1, y0, z, 1, 1, 1, color[0], color[1], color[2], color[3]};
        return {tl, bl, tr, tr, bl, br};
    }

    static constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    GLFWwindow* window = nullptr;
    std::shared_ptr<mtl::Device> device;
    std::shared_ptr<mtl::CommandQueue> queue;
};

} // namespace qelt::test
