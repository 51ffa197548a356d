// A renderer over the recording backend, with helpers that make and queue triangles of a chosen material.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ProgramState.h"

#include "support/RecordingBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Two-triangle geometry of one quad, at a given x, with the quad's usual indices.
struct QuadGeometry
{
    // Builds a unit square from x to x+1; for example, x = 2 gives the corners (2,1), (2,0), (3,1)
    // and (3,0).
    explicit QuadGeometry(float x = 0.0f)
    {
        const float corners[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            vertices[i].vertices = engine::Vec3(x + corners[i][0], corners[i][1], 0.0f);
            vertices[i].colors = engine::Color4B(255, 255, 255, 255);
        }
    }

    // The result points into this object's arrays of 4 vertices and 6 indices, so the quad must
    // outlive every command made from it.
    engine::TrianglesCommand::Triangles triangles()
    {
        return engine::TrianglesCommand::Triangles{vertices, indices, 4, 6};
    }

    engine::V3F_C4B_T2F vertices[4];
    // Two triangles, 0-1-2 and 3-2-1, that share the edge between vertices 1 and 2.
    unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
};

class RendererStage
{
public:
    // Every command shares this one program state; it is released in the destructor.
    RendererStage() : programState(new engine::backend::ProgramState("vertex text", "fragment text"))
    {
        renderer.init();
    }
    ~RendererStage() { programState->release(); }

    RecordingCommandBuffer& commandBuffer() { return *device.commandBuffer; }
    std::vector<RecordedDraw>& draws() { return device.commandBuffer->draws; }

    // A triangles command over the geometry, drawn with one of a few distinct textures (its material).
    engine::TrianglesCommand* triangles(engine::TrianglesCommand::Triangles geometry, int material,
                                        float globalOrder = 0.0f, const engine::Mat4& mv = engine::Mat4::IDENTITY,
                                        const engine::BlendFunc& blend = engine::BlendFunc::ALPHA_PREMULTIPLIED)
    {
        // The stage owns each command, so the pointer it returns stays valid for the stage's whole
        // lifetime.
        auto command = std::make_unique<engine::TrianglesCommand>();
        command->getPipelineDescriptor().programState = programState;
        command->init(globalOrder, texture(material), blend, geometry, mv, 0);
        commands.push_back(std::move(command));
        return static_cast<engine::TrianglesCommand*>(commands.back().get());
    }

    engine::backend::TextureBackend* texture(int material)
    {
        // Textures are made on demand up to the material's index; for example, material 2 on an
        // empty stage makes three textures. Asking again for the same material gives the same
        // texture.
        while (textures.size() <= static_cast<size_t>(material)) {
            engine::backend::TextureDescriptor descriptor;
            descriptor.width = 4;
            descriptor.height = 4;
            textures.emplace_back(new RecordingTexture(descriptor));
        }
        return textures[static_cast<size_t>(material)].get();
    }

    void frame()
    {
        // Begin, render and end run in that order, so one call draws every queued command as a
        // single frame.
        renderer.beginFrame();
        renderer.render();
        renderer.endFrame();
    }

    // Textures are made with new and are freed through release, not delete.
    struct Releaser
    {
        void operator()(engine::Ref* ref) const { ref->release(); }
    };

    // Members are destroyed in reverse order, so commands and textures go before the renderer and
    // the device, and the pool goes last.
    engine::AutoreleasePool pool;
    RecordingDevice device;
    engine::Renderer renderer;
    engine::backend::ProgramState* programState;
    std::vector<std::unique_ptr<RecordingTexture, Releaser>> textures;
    std::vector<std::unique_ptr<engine::RenderCommand>> commands;
};

} // namespace testsupport
