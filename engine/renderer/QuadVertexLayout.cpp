/*
 * Binds the position, colour and texture-coordinate attributes of an interleaved vertex to a
 * layout, but only those the program declares, then sets the stride to one V3F_C4B_T2F.
 */
#include "engine/renderer/QuadVertexLayout.h"

#include "engine/renderer/VertexTypes.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/VertexLayout.h"

namespace engine {

void setQuadVertexLayout(backend::VertexLayout& layout, const backend::ProgramState* programState)
{
    if (programState != nullptr && programState->getProgram() != nullptr) {
        const auto attributes = programState->getProgram()->getActiveAttributes();
        // Position takes bytes 0–11 as three floats, colour bytes 12–15, and the texture pair
        // starts at 16. The colour bytes are normalised.
        const struct
        {
            const char* name;
            backend::VertexFormat format;
            uint32_t offset;
            bool normalized;
        } wanted[] = {
            {"a_position", backend::VertexFormat::FLOAT3, 0, false},
            {"a_texCoord", backend::VertexFormat::FLOAT2, 16, false},
            {"a_color", backend::VertexFormat::UBYTE4, 12, true},
        };
        for (const auto& attribute : wanted) {
            const auto found = attributes.find(attribute.name);
            if (found != attributes.end()) {
                layout.setAttribute(attribute.name, found->second.location, attribute.format, attribute.offset,
                                    attribute.normalized);
            }
        }
    }
    // The stride is set even without a program, leaving the attributes unset.
    layout.setLayout(sizeof(V3F_C4B_T2F));
}

} // namespace engine
