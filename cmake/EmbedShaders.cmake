# Writes the built-in shader texts of resources/shaders/builtin into one C++ source as string constants named after
# their files (positionTextureColor.vert -> positionTextureColor_vert), in namespace engine::shaders.
function(qelt_embed_builtin_shaders output)
    file(GLOB shader_files CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/resources/shaders/builtin/*.vert"
        "${PROJECT_SOURCE_DIR}/resources/shaders/builtin/*.frag")
    list(SORT shader_files)
    set(content "// Generated from resources/shaders/builtin; do not edit.\n#include \"engine/renderer/Shaders.h\"\n\nnamespace engine::shaders {\n\n")
    foreach(file IN LISTS shader_files)
        get_filename_component(name ${file} NAME)
        string(REPLACE "." "_" symbol ${name})
        file(READ ${file} text)
        string(APPEND content "const char* const ${symbol} = R\"qelt_shader(${text})qelt_shader\";\n\n")
    endforeach()
    string(APPEND content "} // namespace engine::shaders\n")
    # Rewritten only when the texts change, so the library is not rebuilt on every configure.
    file(CONFIGURE OUTPUT ${output} CONTENT "${content}" @ONLY)
endfunction()
