// Translates a GLSL ES 1.0 style shader stage into GLSL 4.50 core for the Metal-shaped layer and reflects it: vertex
// inputs with their attribute indices, uniforms with byte offsets in the stage's one uniform block (Metal's layout
// rules) and the block's size, and textures with their binding indices. The output text carries that reflection, so
// a library made from it alone knows its entry function ("xlatMtlMain1" for vertex, "xlatMtlMain2" for fragment).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace compat::glsl {

enum class Target : int {
    Metal = 3,
};

enum class ShaderKind {
    Vertex,
    Fragment,
};

enum class BasicType : int {
    Float = 0,
    Int = 1,
    Bool = 2,
    Texture2D = 3,
    TextureCube = 4,
};

enum class Precision : int {
    High = 0,
    Medium = 1,
    Low = 2,
    Undefined = 3,
};

struct VariableInfo
{
    std::string name;
    BasicType type = BasicType::Float;
    Precision precision = Precision::Undefined;
    int vectorSize = 0;
    int matrixSize = 1; // columns; 1 for a scalar or vector
    int arraySize = 0;  // 0 for a plain variable
    int location = -1;  // attribute index, byte offset in the uniform block, or texture binding index
};

inline constexpr std::string_view kVertexEntryName = "xlatMtlMain1";
inline constexpr std::string_view kFragmentEntryName = "xlatMtlMain2";

class Shader
{
public:
    bool status() const { return status_; }
    // The translated text; null when translation failed.
    const std::string* output() const { return status_ ? &output_ : nullptr; }
    // The rewritten text as it was validated, failed or not.
    const std::string& rawOutput() const { return rawOutput_; }
    // Parser and linker messages, or why translation failed.
    const std::string& log() const { return log_; }

    int inputCount() const { return static_cast<int>(inputs_.size()); }
    // An empty description (location -1) for an index out of range; the same for uniforms and textures.
    VariableInfo inputDescription(int index) const { return describe(inputs_, index); }
    int uniformCount() const { return static_cast<int>(uniforms_.size()); }
    int uniformTotalSize() const { return uniformTotalSize_; }
    VariableInfo uniformDescription(int index) const { return describe(uniforms_, index); }
    int textureCount() const { return static_cast<int>(textures_.size()); }
    VariableInfo textureDescription(int index) const { return describe(textures_, index); }

private:
    friend class Context;
    friend class TranslationCache;

    static VariableInfo describe(const std::vector<VariableInfo>& list, int index)
    {
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : VariableInfo{};
    }

    bool status_ = false;
    std::string output_;
    std::string rawOutput_;
    std::string log_;
    std::vector<VariableInfo> inputs_;
    std::vector<VariableInfo> uniforms_; // increasing offsets
    int uniformTotalSize_ = 0;
    std::vector<VariableInfo> textures_;
};

class Context
{
public:
    // Null (with a log line) for a target other than Metal.
    static std::unique_ptr<Context> initialize(Target target);

    // Always returns a shader; see status(). Options are accepted and ignored (0 is the only value in use).
    std::unique_ptr<Shader> translate(ShaderKind kind, std::string_view source, unsigned options);

private:
    Context() = default;
};

} // namespace compat::glsl
