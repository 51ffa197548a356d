/*
 * Turns one GLSL ES 1.0 style stage into GLSL 4.50 core text and reflects its interface. translate
 * rewrites the source, prefixes a header, and has glslang parse, link and reflect it; a failure at
 * any step returns the Shader with only its log and rawOutput filled. Reflected variables are
 * mapped back to the input's names, sorted into the order the rewriter saw them declared, and
 * turned into VariableInfo entries plus a FunctionInterface. Vertex inputs get attribute indices,
 * plain uniforms get byte offsets from layoutUniformBlock, and samplers get texture indices. That
 * interface is then written into the header of the final text.
 */
#include "compat/glsl/Translator.h"

#include "compat/glsl/SourceRewriter.h"
#include "compat/glsl/UniformLayout.h"
#include "compat/metal/FunctionInterface.h"
#include "compat/metal/Log.h"

#include <glslang/Include/Types.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace compat::glsl {

namespace {

using compat::mtl::DataType;

void initializeGlslangOnce()
{
    // glslang must be initialized once per process before any parsing; call_once makes concurrent
    // first calls wait for that one initialization.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

std::string baseName(std::string name)
{
    // Arrays of basic types may be reflected as "name[0]".
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) {
        name.resize(name.size() - 3);
    }
    return name;
}

Precision precisionOf(const glslang::TType& type)
{
    switch (type.getQualifier().precision) {
    case glslang::EpqHigh:
        return Precision::High;
    case glslang::EpqMedium:
        return Precision::Medium;
    case glslang::EpqLow:
        return Precision::Low;
    default:
        return Precision::Undefined;
    }
}

// The block type of a non-sampler variable; nothing for types a GLSL ES 1.0 shader cannot declare as a uniform.
std::optional<DataType> dataTypeOf(const glslang::TType& type)
{
    if (type.isStruct()) {
        return std::nullopt;
    }
    if (type.isMatrix()) {
        if (type.getBasicType() != glslang::EbtFloat || type.getMatrixCols() != type.getMatrixRows()) {
            return std::nullopt;
        }
        static constexpr DataType kMatrices[] = {DataType::Float2x2, DataType::Float3x3, DataType::Float4x4};
        // Only square float matrices reach here, and their sizes run from 2 to 4, so mat3 gives
        // index 1, Float3x3.
        return kMatrices[type.getMatrixCols() - 2];
    }
    const int size = type.getVectorSize();
    if (size < 1 || size > 4) {
        return std::nullopt;
    }
    // Relies on DataType listing each base type's one- to four-component forms one after another:
    // Int with size 3 gives Int plus 2, which is Int3.
    const auto pick = [size](DataType first) { return static_cast<DataType>(static_cast<int>(first) + size - 1); };
    switch (type.getBasicType()) {
    case glslang::EbtFloat:
        return pick(DataType::Float);
    case glslang::EbtInt:
        return pick(DataType::Int);
    case glslang::EbtBool:
        return pick(DataType::Bool);
    default:
        return std::nullopt;
    }
}

// Matrices, float vectors and every other DataType not listed fall to Float.
BasicType basicTypeOf(DataType type)
{
    switch (type) {
    case DataType::Int:
    case DataType::Int2:
    case DataType::Int3:
    case DataType::Int4:
        return BasicType::Int;
    case DataType::Bool:
    case DataType::Bool2:
    case DataType::Bool3:
    case DataType::Bool4:
        return BasicType::Bool;
    case DataType::Sampler2D:
        return BasicType::Texture2D;
    case DataType::SamplerCube:
        return BasicType::TextureCube;
    default:
        return BasicType::Float;
    }
}

size_t declarationIndex(const std::vector<std::string>& order, const std::string& name)
{
    const auto found = std::find(order.begin(), order.end(), name);
    // A name missing from the list gets order.size(), so it sorts after every declared name: order
    // {"pos", "uv"} with "color" gives 2.
    return static_cast<size_t>(found - order.begin());
}

struct Reflected
{
    std::string name;     // as the input text spells it
    std::string coreName; // as the translated text spells it
    // Points into the program's reflection data; every Reflected list lives only inside translate,
    // where that program outlives it.
    const glslang::TType* type;
    size_t order;
};

Reflected reflected(const glslang::TObjectReflection& object, const std::vector<std::string>& order)
{
    std::string coreName = baseName(object.name);
    // The rewriter's order lists hold the input's spelling, so a renamed reserved word such as
    // "qelt_sample" is looked up as "sample".
    std::string name = originalName(coreName);
    const size_t index = declarationIndex(order, name);
    return Reflected{std::move(name), std::move(coreName), object.getType(), index};
}

std::vector<Reflected> inDeclarationOrder(std::vector<Reflected> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Reflected& a, const Reflected& b) {
        // Names absent from the declaration list share one order value, so comparing names gives
        // them a fixed order among themselves.
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return list;
}

std::string header(ShaderKind kind, const std::string& interfaceComment)
{
    std::string text = "#version 450 core\n";
    text += interfaceComment;
    if (kind == ShaderKind::Fragment) {
        text += "layout(location = 0) out vec4 ";
        text += kFragColorName;
        text += ";\n";
    }
    // Makes compiler messages count lines from the body's first line, whatever the length of the
    // header above it.
    text += "#line 1\n";
    return text;
}

} // namespace

std::unique_ptr<Context> Context::initialize(Target target)
{
    if (target != Target::Metal) {
        compat::mtl::logFailure("glsl::Context::initialize", "only the Metal target (3) is translated for");
        return nullptr;
    }
    initializeGlslangOnce();
    return std::unique_ptr<Context>(new Context());
}

std::unique_ptr<Shader> Context::translate(ShaderKind kind, std::string_view source, unsigned /*options*/)
{
    auto shader = std::unique_ptr<Shader>(new Shader());
    const bool vertex = kind == ShaderKind::Vertex;
    RewrittenSource rewritten = rewriteToCore(source, vertex);
    shader->rawOutput_ = header(kind, "") + rewritten.body;

    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader parser(stage);
    const char* text = shader->rawOutput_.c_str();
    parser.setStrings(&text, 1);
    const auto messages = static_cast<EShMessages>(EShMsgDefault);
    // Version 450 in the core profile, neither forcing a default version nor asking for forward
    // compatibility, in line with the header's #version line.
    if (!parser.parse(GetDefaultResources(), 450, ECoreProfile, false, false, messages)) {
        shader->log_ = parser.getInfoLog();
        return shader;
    }
    glslang::TProgram program;
    program.addShader(&parser);
    // EShReflectionAllIOVariables makes reflection list pipe inputs even when the code does not
    // read them, so unused attributes still get indices.
    if (!program.link(messages) || !program.buildReflection(EShReflectionAllIOVariables)) {
        // Both logs are kept, since a link error may follow parser warnings.
        shader->log_ = std::string(parser.getInfoLog()) + program.getInfoLog();
        return shader;
    }
    shader->log_ = parser.getInfoLog();

    compat::mtl::FunctionInterface interface;
    interface.type = vertex ? compat::mtl::FunctionType::Vertex : compat::mtl::FunctionType::Fragment;
    interface.entryName = std::string(vertex ? kVertexEntryName : kFragmentEntryName);

    if (vertex) {
        std::vector<Reflected> inputs;
        for (int i = 0; i < program.getNumPipeInputs(); ++i) {
            Reflected input = reflected(program.getPipeInput(i), rewritten.attributes);
            // Names starting with "gl_" are built-ins and take no attribute index.
            if (input.coreName.rfind("gl_", 0) == 0) {
                continue;
            }
            inputs.push_back(std::move(input));
        }
        // Indices follow declaration order with no gaps: vec3 pos gets 0, and mat4 m[2] gets 1 and
        // takes 4 × 2 = 8, so the next input gets 9.
        int location = 0;
        for (const Reflected& input : inDeclarationOrder(inputs)) {
            const auto type = dataTypeOf(*input.type);
            // One unsupported input fails the whole stage, with status left false.
            if (!type) {
                shader->log_ += "vertex input " + input.name + " has a type the translator does not handle\n";
                return shader;
            }
            VariableInfo info;
            info.name = input.name;
            info.type = basicTypeOf(*type);
            info.precision = precisionOf(*input.type);
            // For a matrix, vectorSize holds its rows and matrixSize its columns.
            info.vectorSize = input.type->isMatrix() ? input.type->getMatrixRows() : input.type->getVectorSize();
            info.matrixSize = input.type->isMatrix() ? input.type->getMatrixCols() : 1;
            info.arraySize = input.type->isArray() ? input.type->getOuterArraySize() : 0;
            info.location = location;
            shader->inputs_.push_back(info);
            interface.inputs.push_back(compat::mtl::FunctionInput{input.coreName, *type, location});
            // A matrix takes one attribute index per column, an array one per element.
            location += info.matrixSize * std::max(info.arraySize, 1);
        }
    }

    std::vector<Reflected> uniforms;
    std::vector<Reflected> samplers;
    for (int i = 0; i < program.getNumUniformVariables(); ++i) {
        Reflected entry = reflected(program.getUniform(i), rewritten.uniforms);
        (entry.type->getBasicType() == glslang::EbtSampler ? samplers : uniforms).push_back(std::move(entry));
    }
    // Checked before any layout is made; a single block fails the stage.
    if (program.getNumUniformBlocks() > 0) {
        shader->log_ += "uniform blocks are not translated; declare plain uniforms\n";
        return shader;
    }

    // Sorted before slots are built, since slots[i], uniforms[i] and layout.offsets[i] must
    // describe the same variable.
    uniforms = inDeclarationOrder(uniforms);
    std::vector<UniformSlot> slots;
    for (const Reflected& uniform : uniforms) {
        const auto type = dataTypeOf(*uniform.type);
        if (!type) {
            shader->log_ += "uniform " + uniform.name + " has a type the translator does not handle\n";
            return shader;
        }
        const int arraySize = uniform.type->isArray() ? uniform.type->getOuterArraySize() : 0;
        // An array counts its elements and a plain variable counts one: float w[4] gives 4, float
        // s gives 1.
        slots.push_back(UniformSlot{*type, static_cast<uint32_t>(std::max(arraySize, 1))});
    }
    const UniformBlockLayout layout = layoutUniformBlock(slots);
    for (size_t i = 0; i < uniforms.size(); ++i) {
        const glslang::TType& type = *uniforms[i].type;
        VariableInfo info;
        info.name = uniforms[i].name;
        info.type = basicTypeOf(slots[i].type);
        info.precision = precisionOf(type);
        info.vectorSize = type.isMatrix() ? type.getMatrixRows() : type.getVectorSize();
        info.matrixSize = type.isMatrix() ? type.getMatrixCols() : 1;
        info.arraySize = type.isArray() ? type.getOuterArraySize() : 0;
        // For uniforms, location is the byte offset in the block.
        info.location = static_cast<int>(layout.offsets[i]);
        shader->uniforms_.push_back(info);
        interface.uniforms.push_back(
            compat::mtl::FunctionUniform{uniforms[i].coreName, slots[i].type, slots[i].count, layout.offsets[i]});
    }
    shader->uniformTotalSize_ = static_cast<int>(layout.size);
    interface.uniformBlockSize = layout.size;

    uint32_t textureIndex = 0;
    for (const Reflected& sampler : inDeclarationOrder(samplers)) {
        const glslang::TSampler& s = sampler.type->getSampler();
        // Accepts only plain float-sampled 2D and cube samplers; shadow, arrayed or integer
        // samplers and other dimensions fail the stage.
        if ((s.dim != glslang::Esd2D && s.dim != glslang::EsdCube) || s.isShadow() || s.isArrayed() ||
            sampler.type->getSampler().type != glslang::EbtFloat) {
            shader->log_ += "sampler " + sampler.name + " is neither sampler2D nor samplerCube\n";
            return shader;
        }
        const DataType type = s.dim == glslang::Esd2D ? DataType::Sampler2D : DataType::SamplerCube;
        const int arraySize = sampler.type->isArray() ? sampler.type->getOuterArraySize() : 0;
        VariableInfo info;
        info.name = sampler.name;
        info.type = basicTypeOf(type);
        info.precision = precisionOf(*sampler.type);
        info.vectorSize = 1;
        info.arraySize = arraySize;
        info.location = static_cast<int>(textureIndex);
        shader->textures_.push_back(info);
        const auto count = static_cast<uint32_t>(std::max(arraySize, 1));
        interface.textures.push_back(compat::mtl::FunctionTexture{sampler.coreName, type, count, textureIndex});
        // Each array element takes its own binding: sampler2D tex[3] takes 0 to 2, so a following
        // samplerCube env gets 3.
        textureIndex += count;
    }

    shader->output_ = header(kind, interface.toComment()) + rewritten.body;
    // status_ is set only here, after every check has passed.
    shader->status_ = true;
    return shader;
}

} // namespace compat::glsl
