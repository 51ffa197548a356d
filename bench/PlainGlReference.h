// The workload both draw-call benchmarks share (1,000 small textured quads per frame, one draw each with its own
// transform, as unbatched sprites are drawn) and its reference: the same draws made with plain GL calls and a
// hand-written program. Build the reference in a context of its own so that the layer's cache of GL state stays true.
#pragma once

#include "compat/metal/GlApi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <vector>

namespace qelt::bench {

// One quad per cell of the 40 × 25 grid that translation() lays out.
constexpr int kQuads = 1000;
// Side in pixels of the offscreen colour texture and of the viewport.
constexpr uint32_t kTargetSize = 256;

// Packed as 12 bytes of position, 4 of colour and 8 of texture coordinates, so the offsets are 0,
// 12 and 16 and the stride is 24.
struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// A 6 x 6 pixel quad per draw, laid out on a grid, with a translation per quad.
inline std::vector<Vertex> quadVertices()
{
    const float half = 3.0f / kTargetSize;
    // Two triangles; v is 0 at the top edge, and the colour is opaque white so that the texture
    // alone decides the output.
    const Vertex corners[6] = {{-half, half, 0, 255, 255, 255, 255, 0, 0},  {-half, -half, 0, 255, 255, 255, 255, 0, 1},
                               {half, half, 0, 255, 255, 255, 255, 1, 0},   {half, half, 0, 255, 255, 255, 255, 1, 0},
                               {-half, -half, 0, 255, 255, 255, 255, 0, 1}, {half, -half, 0, 255, 255, 255, 255, 1, 1}};
    return std::vector<Vertex>(std::begin(corners), std::end(corners));
}

inline std::array<float, 16> translation(int i)
{
    // Quad i sits in column i % 40 and row i / 40; e.g. i = 999 gives x = -0.9 + 1.8 × 39 / 40 =
    // 0.855 and y = -0.9 + 1.8 × 24 / 25 = 0.828.
    const float x = -0.9f + 1.8f * static_cast<float>(i % 40) / 40.0f;
    const float y = -0.9f + 1.8f * static_cast<float>(i / 40) / 25.0f;
    // Column-major, with the translation in elements 12 and 13, which is why drawFrame uploads it
    // without transposing.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
}

// The GL objects of the reference, made in the current context and deleted with it current.
class PlainGlReference
{
public:
    PlainGlReference()
    {
        // Explicit locations tie the inputs to attribute indices 0 to 2 and the matrix to uniform
        // location 0, and binding 0 ties the sampler to texture unit 0, so no location queries are
        // needed.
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
        _program = glCreateProgram();
        for (const auto& [type, text] :
             {std::pair{GL_VERTEX_SHADER, vertexText}, {GL_FRAGMENT_SHADER, fragmentText}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(_program, shader);
            // A shader that is attached is only flagged by the delete; GL frees it when the
            // program is deleted.
            glDeleteShader(shader);
        }
        glLinkProgram(_program);
        const auto corners = quadVertices();
        glCreateBuffers(1, &_buffer);
        // Flags of 0 give immutable storage that cannot be mapped or updated after creation.
        glNamedBufferStorage(_buffer, static_cast<GLsizeiptr>(corners.size() * sizeof(Vertex)), corners.data(), 0);
        glCreateVertexArrays(1, &_vao);
        // Each entry holds index, component count, type, normalized flag and offset; the colour
        // bytes are normalized to 0..1.
        const std::array<std::tuple<GLuint, GLint, GLenum, GLboolean, GLuint>, 3> attributes = {{
            {0, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, x)},
            {1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, r)},
            {2, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u)},
        }};
        for (const auto& [index, size, type, normalized, offset] : attributes) {
            glEnableVertexArrayAttrib(_vao, index);
            glVertexArrayAttribFormat(_vao, index, size, type, normalized, offset);
            glVertexArrayAttribBinding(_vao, index, 0);
        }
        glVertexArrayVertexBuffer(_vao, 0, _buffer, 0, sizeof(Vertex));
        glCreateTextures(GL_TEXTURE_2D, 2, _textures);
        glTextureStorage2D(_textures[0], 1, GL_RGBA8, 4, 4);
        const std::vector<uint8_t> texels(4 * 4 * 4, 200);
        glTextureSubImage2D(_textures[0], 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTextureParameteri(_textures[0], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // The second texture is the render target, attached to the framebuffer below.
        glTextureStorage2D(_textures[1], 1, GL_RGBA8, kTargetSize, kTargetSize);
        glCreateFramebuffers(1, &_framebuffer);
        glNamedFramebufferTexture(_framebuffer, GL_COLOR_ATTACHMENT0, _textures[1], 0);
        for (int i = 0; i < kQuads; ++i) {
            _transforms.push_back(translation(i));
        }
    }

    ~PlainGlReference()
    {
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteTextures(2, _textures);
        glDeleteVertexArrays(1, &_vao);
        glDeleteBuffers(1, &_buffer);
        glDeleteProgram(_program);
    }

    // A copy would delete the same GL names a second time.
    PlainGlReference(const PlainGlReference&) = delete;
    PlainGlReference& operator=(const PlainGlReference&) = delete;

    // One frame of draws, waited for on a fence as the layer waits for its command buffers.
    void drawFrame()
    {
        const GLfloat clear[4] = {0, 0, 0, 1};
        // Binds, program, blending and viewport are set on every frame, so a frame does not depend
        // on state left over from earlier calls.
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glClearNamedFramebufferfv(_framebuffer, GL_COLOR, 0, clear);
        glUseProgram(_program);
        glBindVertexArray(_vao);
        glEnable(GL_BLEND);
        // Blending for premultiplied alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, kTargetSize, kTargetSize);
        for (int i = 0; i < kQuads; ++i) {
            // The matrix upload and the texture bind are repeated for every draw, as for unbatched
            // sprites, so their cost counts in the frame.
            glUniformMatrix4fv(0, 1, GL_FALSE, _transforms[static_cast<size_t>(i)].data());
            glBindTextureUnit(0, _textures[0]);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // The timeout is 10 seconds in nanoseconds; the flush bit makes sure the fence is
        // submitted before the wait.
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000);
        glDeleteSync(fence);
    }

private:
    GLuint _program = 0;
    GLuint _buffer = 0;
    GLuint _vao = 0;
    GLuint _textures[2] = {};
    GLuint _framebuffer = 0;
    std::vector<std::array<float, 16>> _transforms;
};

} // namespace qelt::bench
