# The bundle's fonts: the Roboto faces that the application names and the one that stands in for the system font,
# copied from Debian's fonts-roboto into resources/fonts/roboto beside every executable of the build (the bundle is
# the "resources" folder next to the running program). Font files are never kept in the source tree.

set(QELT_BUNDLED_FONTS Roboto-Bold.ttf Roboto-Regular.ttf)

set(files "")
foreach(font IN LISTS QELT_BUNDLED_FONTS)
    string(MAKE_C_IDENTIFIER "QELT_FONT_${font}" variable)
    find_file(${variable} ${font}
        PATHS /usr/share/fonts/truetype/roboto
        PATH_SUFFIXES unhinted/RobotoTTF unhinted hinted/RobotoTTF hinted ""
        NO_DEFAULT_PATH)
    if(NOT ${variable})
        message(FATAL_ERROR "${font} not found: install Debian's fonts-roboto (scripts/install-deps.sh)")
    endif()
    list(APPEND files ${${variable}})
endforeach()
# In the cache, because the copies are made from the top-level folder's scope.
set(QELT_BUNDLED_FONT_FILES ${files} CACHE INTERNAL "Font files copied into the bundle")

set(QELT_BUNDLED_SHADER_FILES
    ${CMAKE_CURRENT_LIST_DIR}/../resources/shaders/WaveformShader.vsh
    ${CMAKE_CURRENT_LIST_DIR}/../resources/shaders/WaveformShader.fsh
    ${CMAKE_CURRENT_LIST_DIR}/../resources/shaders/FadedTracesShader.vsh
    ${CMAKE_CURRENT_LIST_DIR}/../resources/shaders/FadedTracesShader.fsh
    CACHE INTERNAL "Shader files copied into the bundle")

# The scope screen's pictures (scripts/make_scope_images.py draws them), found by name at the bundle's top.
file(GLOB qelt_bundled_images ${CMAKE_CURRENT_LIST_DIR}/../resources/images/*.png)
set(QELT_BUNDLED_IMAGE_FILES ${qelt_bundled_images} CACHE INTERNAL "Pictures copied into the bundle")

# Every executable target below dir, recursively.
function(_qelt_executables_below dir out)
    set(found "")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _qelt_executables_below(${subdirectory} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Runs once the whole project is configured, when every executable and its output folder is known.
function(_qelt_bundle_fonts_beside_executables)
    _qelt_executables_below(${CMAKE_SOURCE_DIR} executables)
    set(folders "")
    foreach(target IN LISTS executables)
        get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
        if(NOT folder)
            get_target_property(folder ${target} BINARY_DIR)
        endif()
        list(APPEND folders ${folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)

    set(copies "")
    foreach(folder IN LISTS folders)
        foreach(source IN LISTS QELT_BUNDLED_FONT_FILES)
            get_filename_component(name ${source} NAME)
            set(copy ${folder}/resources/fonts/roboto/${name})
            add_custom_command(OUTPUT ${copy}
                COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
                DEPENDS ${source}
                COMMENT "Bundling ${name} in ${folder}/resources"
                VERBATIM)
            list(APPEND copies ${copy})
        endforeach()
    endforeach()
    # The shader texts the application reads from its bundle at run time.
    foreach(folder IN LISTS folders)
        foreach(source IN LISTS QELT_BUNDLED_SHADER_FILES)
            get_filename_component(name ${source} NAME)
            set(copy ${folder}/resources/shaders/${name})
            add_custom_command(OUTPUT ${copy}
                COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
                DEPENDS ${source}
                COMMENT "Bundling ${name} in ${folder}/resources"
                VERBATIM)
            list(APPEND copies ${copy})
        endforeach()
    endforeach()
    foreach(folder IN LISTS folders)
        foreach(source IN LISTS QELT_BUNDLED_IMAGE_FILES)
            get_filename_component(name ${source} NAME)
            set(copy ${folder}/resources/${name})
            add_custom_command(OUTPUT ${copy}
                COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
                DEPENDS ${source}
                COMMENT "Bundling ${name} in ${folder}/resources"
                VERBATIM)
            list(APPEND copies ${copy})
        endforeach()
    endforeach()
    add_custom_target(qelt_bundled_fonts ALL DEPENDS ${copies})
    foreach(target IN LISTS executables)
        add_dependencies(${target} qelt_bundled_fonts)
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qelt_bundle_fonts_beside_executables)
