// What a draw is made with besides its vertices: the program, one table of uniform bytes per stage laid out like
// that stage's uniform block, the textures bound per location, and callbacks that set uniforms before every draw.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::backend {

class Program;
class TextureBackend;

class ProgramState : public Ref
{
public:
    // One slot of a stage's table; a slot where no uniform starts has location -1 and no data.
    struct UniformBuffer
    {
        UniformInfo uniformInfo;
        std::vector<char> data;
    };

    // The textures bound at one location; each is retained while it is in the list.
    struct TextureInfo
    {
        TextureInfo() = default;
        TextureInfo(std::vector<uint32_t> slots, std::vector<TextureBackend*> textures);
        TextureInfo(const TextureInfo& other);
        TextureInfo& operator=(const TextureInfo& other);
        ~TextureInfo();

        std::vector<uint32_t> slots;
        std::vector<TextureBackend*> textures;

    private:
        void retainTextures();
        void releaseTextures();
    };

    // Sets a uniform given its program state, uniform name and auto-binding name; true when it did.
    class AutoBindingResolver
    {
    public:
        AutoBindingResolver();
        virtual ~AutoBindingResolver();
        virtual bool resolveAutoBinding(ProgramState* programState, const std::string& uniformName,
                                        const std::string& autoBinding) = 0;
    };

    using UniformCallback = std::function<void(ProgramState*, const UniformLocation&)>;
    using UniformCallbacks = std::unordered_map<UniformLocation, UniformCallback, UniformLocationHash>;

    // Takes the program of the two texts from the program cache. The maker owns the one reference.
    ProgramState(const std::string& vertexShader, const std::string& fragmentShader);
    ~ProgramState() override;

    // A new state (one reference, the caller's) sharing the program, with copies of the uniform values and textures;
    // callbacks and auto-bindings are not copied.
    ProgramState* clone() const;

    // Null when no device could make the program.
    Program* getProgram() const { return _program; }
    UniformLocation getUniformLocation(const std::string& uniform) const;

    // Stores the bytes at the location in the table of its stage; a uniform of both stages goes to each stage at that
    // stage's own offset. Three-component data is widened to the block's 16-byte columns. Bytes beyond the uniform's
    // size are cut, and a location where no uniform starts is ignored.
    void setUniform(const UniformLocation& uniformLocation, const void* data, uint32_t size);
    void setVertexUniformBytes(int location, const void* data, uint32_t size);
    void setFragmentUniformBytes(int location, const void* data, uint32_t size);
    void setUniformCallback(const UniformLocation& uniformLocation, const UniformCallback& callback);

    void setTexture(const UniformLocation& uniformLocation, uint32_t slot, TextureBackend* texture);
    void setTextures(const UniformLocation& uniformLocation, const std::vector<uint32_t>& slots,
                     const std::vector<TextureBackend*>& textures);

    // Keeps the first pair recorded for a uniform, then asks the resolvers.
    void setUniformAutoBinding(const std::string& uniformName, const std::string& autoBinding);
    // Asks the resolvers in the order they were made and stops at the first that sets the uniform.
    void resolveUniformAutoBinding(const std::string& uniformName, const std::string& autoBinding);

    const std::vector<UniformBuffer>& getVertexUniformBuffers() const { return _vertexUniformInfos; }
    const std::vector<UniformBuffer>& getFragmentUniformBuffers() const { return _fragmentUniformInfos; }
    const std::unordered_map<int, TextureInfo>& getVertexTextureInfos() const { return _vertexTextureInfos; }
    const std::unordered_map<int, TextureInfo>& getFragmentTextureInfos() const { return _fragmentTextureInfos; }
    const UniformCallbacks& getUniformCallbacks() const { return _callbackUniforms; }

private:
    ProgramState() = default;

    static void createTable(const std::unordered_map<std::string, UniformInfo>& infos, int maxLocation,
                            std::vector<UniformBuffer>* table);
    static void setUniformInTable(std::vector<UniformBuffer>* table, int location, const void* data, uint32_t size);
    static void setTextureInTable(std::unordered_map<int, TextureInfo>* table, int location,
                                  const std::vector<uint32_t>& slots, const std::vector<TextureBackend*>& textures);
    // The uniform's bytes with every three-component column widened to 16 bytes.
    static std::vector<char> convertUniformData(const UniformInfo& info, const void* data, uint32_t size);

    Program* _program = nullptr;
    std::vector<UniformBuffer> _vertexUniformInfos;
    std::vector<UniformBuffer> _fragmentUniformInfos;
    UniformCallbacks _callbackUniforms;
    std::unordered_map<int, TextureInfo> _vertexTextureInfos;
    std::unordered_map<int, TextureInfo> _fragmentTextureInfos;
    std::unordered_map<std::string, std::string> _autoBindings;
    // For a uniform both stages declare: its vertex offset under the fragment offset its location carries.
    std::unordered_map<int, int> _vertexLocationOfShared;
};

} // namespace engine::backend
