# Compiles every JUCE module the project uses exactly once, into lumenoid_juce.
# Module targets are INTERFACE libraries: linking them anywhere else would compile JUCE again.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(JUCE_SYSLIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2)

add_library(lumenoid_juce STATIC)
target_link_libraries(lumenoid_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_devices
        juce::juce_audio_processors juce::juce_audio_utils juce::juce_opengl
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::JUCE_SYSLIBS OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS})

target_compile_definitions(lumenoid_juce
    PUBLIC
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
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:lumenoid_juce,COMPILE_DEFINITIONS>)

target_include_directories(lumenoid_juce
    INTERFACE $<TARGET_PROPERTY:lumenoid_juce,INCLUDE_DIRECTORIES>)

set_target_properties(lumenoid_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
