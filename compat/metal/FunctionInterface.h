// What a translated shader stage exposes to the layer: its entry name, vertex inputs, uniform block and textures.
// The translator writes it as comment lines at the top of the GLSL text and a library reads it back, so the text
// alone describes the stage, as a Metal library's source does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compat::mtl {

enum class FunctionType : uint32_t {
    Vertex = 1,
    Fragment = 2,
};

// Data types of uniforms and inputs; sizes and alignments in a uniform block follow Metal's rules.
enum class DataType : uint32_t {
    Float,
    Float2,
    Float3,
    Float4,
    Int,
    Int2,
    Int3,
    Int4,
    Bool,
    Bool2,
    Bool3,
    Bool4,
    Float2x2,
    Float3x3,
    Float4x4,
    Sampler2D,
    SamplerCube,
};

// Bytes one element occupies in a uniform block (vec3 and mat3 columns take 16).
uint32_t metalSize(DataType type);
// Alignment of one element in a uniform block.
uint32_t metalAlignment(DataType type);
// GLSL spelling ("vec3", "mat4", "sampler2D"...).
std::string_view typeName(DataType type);
std::optional<DataType> dataTypeFromName(std::string_view name);
bool isSampler(DataType type);

struct FunctionInput
{
    std::string name;
    DataType type = DataType::Float4;
    int32_t location = 0;
};

struct FunctionUniform
{
    std::string name;
    DataType type = DataType::Float;
    uint32_t count = 1; // array length, 1 for a plain uniform
    uint32_t offset = 0;
};

struct FunctionTexture
{
    std::string name;
    DataType type = DataType::Sampler2D;
    uint32_t count = 1;
    uint32_t index = 0;
};

struct FunctionInterface
{
    FunctionType type = FunctionType::Vertex;
    std::string entryName;
    std::vector<FunctionInput> inputs;
    uint32_t uniformBufferIndex = 1;
    uint32_t uniformBlockSize = 0;
    std::vector<FunctionUniform> uniforms; // in increasing offset order
    std::vector<FunctionTexture> textures;

    // The comment lines that carry the interface inside a GLSL text.
    std::string toComment() const;
    // Reads the interface back from the lines before a GLSL text's first #line; nothing when they carry none or a
    // malformed one.
    static std::optional<FunctionInterface> fromSource(std::string_view source, std::string* error);
};

} // namespace compat::mtl
