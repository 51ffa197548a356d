// Per-context OpenGL state shared by every object of one device: the thread that owns the context, a cache of bound
// state so that draws issue only the GL calls that change something, framebuffers by attachments, linked programs
// and GL deletions handed over from other threads.
#pragma once

#include "compat/metal/CompletionThread.h"
#include "compat/metal/GlApi.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace compat::mtl {

class Function;
class GlProgram;

enum class GlObject {
    Texture,
    Buffer,
    Sampler,
    Program,
    Shader,
    VertexArray,
};

struct GlBlendState
{
    bool enabled = false;
    GLenum rgbEquation = GL_FUNC_ADD;
    GLenum alphaEquation = GL_FUNC_ADD;
    GLenum srcRgb = GL_ONE;
    GLenum dstRgb = GL_ZERO;
    GLenum srcAlpha = GL_ONE;
    GLenum dstAlpha = GL_ZERO;
    std::array<GLboolean, 4> colorMask = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};

    bool operator==(const GlBlendState&) const = default;
};

struct GlStencilFace
{
    GLenum func = GL_ALWAYS;
    GLint ref = 0;
    GLuint readMask = 0xFFFFFFFFu;
    GLuint writeMask = 0xFFFFFFFFu;
    GLenum fail = GL_KEEP;
    GLenum depthFail = GL_KEEP;
    GLenum pass = GL_KEEP;

    bool operator==(const GlStencilFace&) const = default;
};

struct GlDepthStencilState
{
    bool depthTest = false;
    GLenum depthFunc = GL_ALWAYS;
    bool depthWrite = false;
    bool stencilTest = false;
    GlStencilFace front;
    GlStencilFace back;

    bool operator==(const GlDepthStencilState&) const = default;
};

class GlContext : public std::enable_shared_from_this<GlContext>
{
public:
    // Takes the calling thread's current context; null (with a log line) without one or without OpenGL 4.5 core and
    // clip control.
    static std::shared_ptr<GlContext> createForCurrentContext();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool onGlThread() const { return std::this_thread::get_id() == thread_; }
    const std::string& renderer() const { return renderer_; }
    bool hasS3tc() const { return hasS3tc_; }
    // What the GL driver really allows, read once when the context is taken.
    int maxVertexAttributes() const { return maxVertexAttributes_; }
    int maxTextureSize() const { return maxTextureSize_; }
    int maxFragmentTextures() const { return maxFragmentTextures_; }
    int maxSamples() const { return maxSamples_; }
    CompletionThread& completionThread() { return completion_; }

    // Deletes the object now on the GL thread, or on the GL thread's next collectGarbage otherwise. Any thread.
    void release(GlObject kind, GLuint name);
    void collectGarbage();

    // Cached state; each call issues GL only when the value differs from the last one set.
    void bindFramebuffer(GLuint framebuffer);
    void useProgram(GLuint program);
    void bindVertexArray(GLuint vertexArray);
    void bindTextureUnit(GLuint unit, GLuint texture);
    void bindSampler(GLuint unit, GLuint sampler);
    void setBlend(const GlBlendState& blend);
    void setDepthStencil(const GlDepthStencilState& state);
    void setCullFace(GLenum face); // 0 = culling off
    void setFrontFace(GLenum mode);
    void setViewport(const std::array<float, 6>& viewport);
    // GL_UPPER_LEFT for texture targets (row 0 is the top of the picture), GL_LOWER_LEFT for the window's own
    // framebuffer, whose row 0 is its bottom; depth is always 0..1.
    void setClipOrigin(GLenum origin);
    void setScissor(bool enabled, const std::array<GLint, 4>& box);
    // Opens every write mask and turns the scissor off, as a clear by load action needs.
    void prepareForClear();

    // A framebuffer with these attachments (0 = none), made on first use and kept while its textures live; 0 when
    // they do not make a complete framebuffer.
    GLuint framebufferFor(GLuint color, GLuint depth, GLuint stencil);

    // The program linked from the two functions, shared by every pipeline made from the same pair.
    std::shared_ptr<GlProgram> programFor(const std::shared_ptr<Function>& vertex,
                                          const std::shared_ptr<Function>& fragment, std::string* error);

private:
    GlContext() = default;
    void deleteNow(GlObject kind, GLuint name);
    void forgetTexture(GLuint texture);

    std::thread::id thread_;
    std::string renderer_;
    bool hasS3tc_ = false;
    int maxVertexAttributes_ = 0;
    int maxTextureSize_ = 0;
    int maxFragmentTextures_ = 0;
    int maxSamples_ = 0;
    CompletionThread completion_;

    std::mutex garbageMutex_;
    std::vector<std::pair<GlObject, GLuint>> garbage_;

    static constexpr GLuint kUnknown = 0xFFFFFFFFu;
    static constexpr size_t kUnits = 32;
    GLuint framebuffer_ = kUnknown;
    GLuint program_ = kUnknown;
    GLuint vertexArray_ = kUnknown;
    std::array<GLuint, kUnits> textures_{};
    std::array<GLuint, kUnits> samplers_{};
    bool blendKnown_ = false;
    GlBlendState blend_;
    bool depthStencilKnown_ = false;
    GlDepthStencilState depthStencil_;
    GLenum cullFace_ = kUnknown;
    GLenum frontFace_ = kUnknown;
    GLenum clipOrigin_ = kUnknown;
    bool viewportKnown_ = false;
    std::array<float, 6> viewport_{};
    int scissorEnabled_ = -1;
    std::array<GLint, 4> scissor_{-1, -1, -1, -1};

    std::map<std::tuple<GLuint, GLuint, GLuint>, GLuint> framebuffers_;
    std::map<std::pair<const void*, const void*>, std::weak_ptr<GlProgram>> programs_;
};

} // namespace compat::mtl
