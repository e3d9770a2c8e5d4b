# Compiles every JUCE module the project uses once, into a few static libraries:
#
#   lumenoid_juce_core      juce_core                                 (the pure logic needs only this)
#   lumenoid_juce           the other modules the plug-in's code needs
#   lumenoid_juce_plugin    juce_audio_processors without plug-in hosting: what the plug-in links
#   lumenoid_juce_hosting   juce_audio_processors with JUCE's VST3 and LV2 hosting (and the lilv,
#                           serd, sord, sratom and zix libraries it carries): what the test host
#                           and the integration tests link
#   lumenoid_juce_audio_io  juce_audio_formats, juce_audio_devices and juce_audio_utils: for the
#                           Standalone and the test host, on either build of juce_audio_processors
#
# A program links exactly one of lumenoid_juce_plugin and lumenoid_juce_hosting (lumenoid_core
# chooses by the program's LUMENOID_JUCE_HOSTING property); the other libraries are compiled once
# and used by both. Only juce_audio_processors is compiled twice.
#
# JUCE's module targets are INTERFACE libraries that compile the module's sources into every
# target linking them. Their sources are taken off here, so linking a module only brings its
# include directories, definitions and system libraries; each source is compiled in exactly one
# of the libraries above.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(JUCE_SYSLIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2)

set(LUMENOID_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils
    juce_opengl)

foreach(module IN LISTS LUMENOID_JUCE_MODULES)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    set(LUMENOID_JUCE_SOURCES_${module} ${sources})
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
endforeach()

# Settings shared by every library (and so by every file that includes a JUCE header).
set(LUMENOID_JUCE_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_JACK_CLIENT_NAME="Lumenoid"
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Sanitizer builds compile JUCE with line tables only: full debug information for modules of
# this size costs minutes and the reports need only file and line.
set(LUMENOID_JUCE_SANITIZER_OPTIONS)
if(LUMENOID_SANITIZE)
    set(LUMENOID_JUCE_SANITIZER_OPTIONS -g0 -gline-tables-only)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(LUMENOID_JUCE_SANITIZER_OPTIONS -g1)
    endif()
endif()

# lumenoid_add_juce_library (<name> MODULES <module>... [DEFINITIONS <def>...] [LINK <target>...])
# A static library with the sources of MODULES. Every module's include directories and
# definitions are seen by every library (the modules' headers must agree across the program);
# DEFINITIONS are added for this library and the code that links it. Linking a module target
# compiles nothing (see above), so naming them all is free.
function(lumenoid_add_juce_library name)
    cmake_parse_arguments(arg "" "" "MODULES;DEFINITIONS;LINK" ${ARGN})
    set(sources)
    foreach(module IN LISTS arg_MODULES)
        list(APPEND sources ${LUMENOID_JUCE_SOURCES_${module}})
    endforeach()
    add_library(${name} STATIC ${sources})
    list(TRANSFORM LUMENOID_JUCE_MODULES PREPEND "juce::" OUTPUT_VARIABLE module_targets)
    target_link_libraries(${name}
        PRIVATE ${module_targets} juce::juce_recommended_config_flags
        PUBLIC PkgConfig::JUCE_SYSLIBS OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS} ${arg_LINK})
    target_compile_definitions(${name}
        PUBLIC ${LUMENOID_JUCE_DEFINITIONS} ${arg_DEFINITIONS}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_options(${name} PRIVATE ${LUMENOID_JUCE_SANITIZER_OPTIONS})
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

lumenoid_add_juce_library(lumenoid_juce_core MODULES juce_core)
lumenoid_add_juce_library(lumenoid_juce
    MODULES juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_audio_basics juce_opengl
    LINK lumenoid_juce_core)
lumenoid_add_juce_library(lumenoid_juce_plugin MODULES juce_audio_processors LINK lumenoid_juce)
lumenoid_add_juce_library(lumenoid_juce_hosting MODULES juce_audio_processors
    DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1
    LINK lumenoid_juce)

# The program's build of juce_audio_processors, as lumenoid_core chooses it.
set(LUMENOID_JUCE_PROCESSORS $<IF:$<BOOL:$<TARGET_PROPERTY:LUMENOID_JUCE_HOSTING>>,lumenoid_juce_hosting,lumenoid_juce_plugin>)
lumenoid_add_juce_library(lumenoid_juce_audio_io MODULES juce_audio_formats juce_audio_devices juce_audio_utils
    LINK lumenoid_juce)
target_link_libraries(lumenoid_juce_audio_io INTERFACE ${LUMENOID_JUCE_PROCESSORS})
