/*
 * Lists the data types for uniforms and inputs with their Metal block sizes, alignments and GLSL
 * names. It also writes a stage's interface as "// mtl-" comment lines and parses them back.
 * toComment writes one line per item. fromSource reads only prefixed lines that come before the
 * first "#line". It rejects an unknown stage, malformed lines, a missing function name and any
 * uniform that ends past the declared block size. The type table is indexed by DataType value, so
 * its rows must stay in enum order.
 */
#include "compat/metal/FunctionInterface.h"

#include <array>
#include <sstream>

namespace compat::mtl {

namespace {

struct TypeInfo
{
    DataType type;
    std::string_view name;
    uint32_t size;
    uint32_t alignment;
};

// Row i must describe the DataType whose value is i, because info indexes by that value; the 17
// rows cover every enumerator. Samplers have size 0 because they take no room in a uniform block.
constexpr std::array<TypeInfo, 17> kTypes = {{
    {DataType::Float, "float", 4, 4},
    {DataType::Float2, "vec2", 8, 8},
    {DataType::Float3, "vec3", 16, 16},
    {DataType::Float4, "vec4", 16, 16},
    {DataType::Int, "int", 4, 4},
    {DataType::Int2, "ivec2", 8, 8},
    {DataType::Int3, "ivec3", 16, 16},
    {DataType::Int4, "ivec4", 16, 16},
    // Metal's bool is one byte: bool2 takes 2, bool3 and bool4 take 4.
    {DataType::Bool, "bool", 1, 1},
    {DataType::Bool2, "bvec2", 2, 2},
    {DataType::Bool3, "bvec3", 4, 4},
    {DataType::Bool4, "bvec4", 4, 4},
    {DataType::Float2x2, "mat2", 16, 8},
    {DataType::Float3x3, "mat3", 48, 16},
    {DataType::Float4x4, "mat4", 64, 16},
    {DataType::Sampler2D, "sampler2D", 0, 1},
    {DataType::SamplerCube, "samplerCube", 0, 1},
}};

// Precondition: type is one of the declared enumerators, as the index is not range-checked.
const TypeInfo& info(DataType type)
{
    return kTypes[static_cast<size_t>(type)];
}

// The reader uses the same prefix and skips any line that does not begin with it exactly.
constexpr std::string_view kPrefix = "// mtl-";

} // namespace

uint32_t metalSize(DataType type)
{
    return info(type).size;
}

uint32_t metalAlignment(DataType type)
{
    return info(type).alignment;
}

std::string_view typeName(DataType type)
{
    return info(type).name;
}

// Linear, exact, case-sensitive match against the GLSL spelling: "vec3" gives Float3, while
// "float3" gives nothing.
std::optional<DataType> dataTypeFromName(std::string_view name)
{
    for (const TypeInfo& t : kTypes) {
        if (t.name == name) {
            return t.type;
        }
    }
    return std::nullopt;
}

bool isSampler(DataType type)
{
    return type == DataType::Sampler2D || type == DataType::SamplerCube;
}

std::string FunctionInterface::toComment() const
{
    std::ostringstream out;
    // For example "// mtl-function vertex main", with one space between fields.
    out << kPrefix << "function " << (type == FunctionType::Vertex ? "vertex" : "fragment") << ' ' << entryName << '\n';
    for (const FunctionInput& input : inputs) {
        // Field order location, type, name, for example "// mtl-input 0 vec4 position", which is
        // the order fromSource reads.
        out << kPrefix << "input " << input.location << ' ' << typeName(input.type) << ' ' << input.name << '\n';
    }
    // The block line is always written, even with no uniforms, so the reader gets the buffer index
    // and size back.
    out << kPrefix << "uniform-block " << uniformBufferIndex << ' ' << uniformBlockSize << '\n';
    for (const FunctionUniform& u : uniforms) {
        // Field order offset, type, count, name, for example "// mtl-uniform 64 mat4 2 bones" for
        // an array of two matrices at byte 64.
        out << kPrefix << "uniform " << u.offset << ' ' << typeName(u.type) << ' ' << u.count << ' ' << u.name << '\n';
    }
    for (const FunctionTexture& t : textures) {
        // Same layout as uniforms, with the texture index in place of the offset.
        out << kPrefix << "texture " << t.index << ' ' << typeName(t.type) << ' ' << t.count << ' ' << t.name << '\n';
    }
    return out.str();
}

std::optional<FunctionInterface> FunctionInterface::fromSource(std::string_view source, std::string* error)
{
    auto fail = [error](const std::string& why) -> std::optional<FunctionInterface> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };

    FunctionInterface result;
    bool haveFunction = false;
    // Walks the text one line at a time; a last line with no newline still counts, because end
    // falls back to the text's size.
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) {
            end = source.size();
        }
        const std::string_view line = source.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, 5) == "#line") {
            break; // the interface lives in the header; the shader's own comments never count
        }
        // Comparing a substr also handles lines shorter than the prefix, which simply compare
        // unequal.
        if (line.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        std::istringstream in{std::string(line.substr(kPrefix.size()))};
        std::string kind;
        std::string typeText;
        in >> kind;
        // Kinds not matched by any branch are ignored, so unknown line kinds do not fail the
        // parse.
        if (kind == "function") {
            std::string stage;
            in >> stage >> result.entryName;
            // An empty or missing stage word also fails here.
            if (stage != "vertex" && stage != "fragment") {
                return fail("unknown stage '" + stage + "'");
            }
            result.type = stage == "vertex" ? FunctionType::Vertex : FunctionType::Fragment;
            // A later function line overwrites the earlier one. A function line with no name
            // leaves haveFunction false, and the parse then fails after the loop.
            haveFunction = !result.entryName.empty();
        } else if (kind == "input") {
            FunctionInput input;
            in >> input.location >> typeText >> input.name;
            const auto type = dataTypeFromName(typeText);
            // !in catches a missing field or a location that is not a number; the type name must
            // also be in the table.
            if (!in || !type) {
                return fail("malformed input line '" + std::string(line) + "'");
            }
            input.type = *type;
            result.inputs.push_back(input);
        } else if (kind == "uniform-block") {
            in >> result.uniformBufferIndex >> result.uniformBlockSize;
            if (!in) {
                return fail("malformed uniform-block line '" + std::string(line) + "'");
            }
        } else if (kind == "uniform") {
            FunctionUniform u;
            in >> u.offset >> typeText >> u.count >> u.name;
            const auto type = dataTypeFromName(typeText);
            // A uniform must be a non-sampler type with a count of at least 1.
            if (!in || !type || isSampler(*type) || u.count == 0) {
                return fail("malformed uniform line '" + std::string(line) + "'");
            }
            u.type = *type;
            result.uniforms.push_back(u);
        } else if (kind == "texture") {
            FunctionTexture t;
            in >> t.index >> typeText >> t.count >> t.name;
            const auto type = dataTypeFromName(typeText);
            // The opposite check to uniforms: textures must be sampler types, again with a count
            // of at least 1.
            if (!in || !type || !isSampler(*type) || t.count == 0) {
                return fail("malformed texture line '" + std::string(line) + "'");
            }
            t.type = *type;
            result.textures.push_back(t);
        }
    }
    // Checked after the loop, so the function line may come anywhere before "#line".
    if (!haveFunction) {
        return fail("the source names no function");
    }
    // Each uniform's end must fit in the block, computed in 64 bits so that offset plus size times
    // count cannot wrap. For example, offset 64 with two mat4s ends at 64 + 64·2 = 192, so the
    // block must be at least 192 bytes.
    for (const FunctionUniform& u : result.uniforms) {
        if (static_cast<uint64_t>(u.offset) + static_cast<uint64_t>(metalSize(u.type)) * u.count >
            result.uniformBlockSize) {
            return fail("uniform " + u.name + " lies outside the uniform block");
        }
    }
    return result;
}

} // namespace compat::mtl
