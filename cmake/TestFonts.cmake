# The fonts the test programs see through fontconfig: only those the project installs (scripts/install-deps.sh), so
# font look-ups and fallbacks come out the same on every machine, whatever else it has installed. The tests get
# QELT_TEST_FONTCONFIG_FILE as FONTCONFIG_FILE (qelt_add_test_dir); the application keeps the machine's own fonts.
#
# Debian's fonts-roboto owns its folder. fonts-dejavu-core shares its folder with fonts-dejavu-extra, so its files
# are linked into a folder of the build of their own. QELT_KERNED_FONT is DejaVu Sans, a face with a kerning table
# that FreeType reads, for the layout tests.

set(dejavu_core_files DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf DejaVuSerif.ttf
    DejaVuSerif-Bold.ttf)
set(QELT_TEST_FONT_DIR ${CMAKE_BINARY_DIR}/tests/fontconfig)
file(MAKE_DIRECTORY ${QELT_TEST_FONT_DIR}/dejavu)
foreach(font IN LISTS dejavu_core_files)
    set(source /usr/share/fonts/truetype/dejavu/${font})
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} not found: install Debian's fonts-dejavu-core (scripts/install-deps.sh)")
    endif()
    file(CREATE_LINK ${source} ${QELT_TEST_FONT_DIR}/dejavu/${font} SYMBOLIC)
endforeach()
if(NOT IS_DIRECTORY /usr/share/fonts/truetype/roboto)
    message(FATAL_ERROR "/usr/share/fonts/truetype/roboto not found: install Debian's fonts-roboto "
                        "(scripts/install-deps.sh)")
endif()
set(QELT_KERNED_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)

set(QELT_TEST_ROBOTO_DIR /usr/share/fonts/truetype/roboto)
set(QELT_TEST_DEJAVU_DIR ${QELT_TEST_FONT_DIR}/dejavu)
set(QELT_TEST_FONT_CACHE_DIR ${QELT_TEST_FONT_DIR}/cache)
set(QELT_TEST_FONTCONFIG_FILE ${QELT_TEST_FONT_DIR}/fonts.conf)
configure_file(${PROJECT_SOURCE_DIR}/tests/support/fontconfig/fonts.conf.in ${QELT_TEST_FONTCONFIG_FILE} @ONLY)
