# The plug-in binaries' format entry points are the project's own guards in front of JUCE's
# wrappers (plugin/Vst3EntryGuard.cpp: GetPluginFactory; plugin/Lv2EntryGuard.cpp: lv2_descriptor).
# JUCE's wrapper sources are compiled with their entry point renamed, and the guard calls it by
# that name. A JUCE whose wrapper no longer defines the entry point under the format's name fails
# the build here (the guard's call to the renamed function does not link) or with two definitions
# of the format's name: never silently without the guard.
#
# Both binaries also keep the threads their JUCE detaches joinable and join them before the library
# unloads (plugin/LibraryThreads.cpp, through the linker's --wrap=pthread_detach).

set(LUMENOID_FORMAT_GUARD_SOURCES
    ${CMAKE_SOURCE_DIR}/plugin/Vst3EntryGuard.cpp
    ${CMAKE_SOURCE_DIR}/plugin/Lv2EntryGuard.cpp
    ${CMAKE_SOURCE_DIR}/plugin/LibraryThreads.cpp)

# lumenoid_guard_format_entries (<plugin target>)
# Puts the guards in front of the VST3 and LV2 wrappers of one juce_add_plugin target.
function(lumenoid_guard_format_entries target)
    foreach(kind VST3 LV2)
        if(NOT TARGET ${target}_${kind})
            continue()
        endif()
        if(kind STREQUAL "VST3")
            set(entry GetPluginFactory)
            set(renamed lumenoidJuceGetPluginFactory)
            set(guard ${CMAKE_SOURCE_DIR}/plugin/Vst3EntryGuard.cpp)
        else()
            set(entry lv2_descriptor)
            set(renamed lumenoidJuceLv2Descriptor)
            set(guard ${CMAKE_SOURCE_DIR}/plugin/Lv2EntryGuard.cpp)
        endif()
        get_target_property(wrapper juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
        if(NOT wrapper)
            message(FATAL_ERROR "JUCE's ${kind} wrapper sources not found: the ${kind} entry guard cannot be put in front of it")
        endif()
        # The format's wrapper files (JUCE lists every format's client files; the others compile to
        # nothing for this format). The plug-in targets share them: the name is set once for all.
        get_property(renamedAlready GLOBAL PROPERTY LUMENOID_${kind}_ENTRY_RENAMED)
        if(NOT renamedAlready)
            set_property(SOURCE ${wrapper} APPEND PROPERTY COMPILE_DEFINITIONS ${entry}=${renamed})
            set_property(GLOBAL PROPERTY LUMENOID_${kind}_ENTRY_RENAMED ON)
        endif()
        target_sources(${target}_${kind} PRIVATE ${guard} ${CMAKE_SOURCE_DIR}/plugin/LibraryThreads.cpp)
        target_link_options(${target}_${kind} PRIVATE -Wl,--wrap=pthread_detach)
    endforeach()
endfunction()
