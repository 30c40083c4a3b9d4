# The framework is compiled from a copy of Debian's module sources in the build tree with
# the patches in patches/juce applied; Debian's own files stay untouched. The copied
# package configuration points every module target (and so every target of this project)
# at that one copy.
set(TESSARON_JUCE_VERSION 7.0.5)

find_path(TESSARON_DEBIAN_JUCE_CMAKE_DIR JUCEConfig.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${TESSARON_JUCE_VERSION}
          /usr/lib/cmake/JUCE-${TESSARON_JUCE_VERSION}
    NO_DEFAULT_PATH)
find_path(TESSARON_DEBIAN_JUCE_MODULES_DIR juce_core/juce_core.h
    PATHS /usr/share/juce/modules
    NO_DEFAULT_PATH)
find_program(TESSARON_PATCH patch)

if(NOT TESSARON_DEBIAN_JUCE_CMAKE_DIR OR NOT TESSARON_DEBIAN_JUCE_MODULES_DIR OR NOT TESSARON_PATCH)
    message(FATAL_ERROR "JUCE ${TESSARON_JUCE_VERSION} (juce-modules-source, juce-tools) and patch are needed: scripts/run installs them")
endif()

file(GLOB TESSARON_JUCE_PATCHES ${CMAKE_CURRENT_LIST_DIR}/../patches/juce/*.patch)
list(SORT TESSARON_JUCE_PATCHES)

set(stamp_text "${TESSARON_DEBIAN_JUCE_MODULES_DIR};${TESSARON_DEBIAN_JUCE_CMAKE_DIR}")
foreach(patch_file IN LISTS TESSARON_JUCE_PATCHES)
    file(SHA256 ${patch_file} patch_hash)
    string(APPEND stamp_text ";${patch_hash}")
endforeach()

set(TESSARON_JUCE_COPY ${CMAKE_BINARY_DIR}/juce)
set(stamp_file ${TESSARON_JUCE_COPY}/patched.stamp)
set(old_stamp "")
if(EXISTS ${stamp_file})
    file(READ ${stamp_file} old_stamp)
endif()

if(NOT old_stamp STREQUAL stamp_text)
    message(STATUS "Copying and patching the framework's modules into ${TESSARON_JUCE_COPY}")
    file(REMOVE_RECURSE ${TESSARON_JUCE_COPY})
    file(COPY ${TESSARON_DEBIAN_JUCE_MODULES_DIR}/ DESTINATION ${TESSARON_JUCE_COPY}/modules)
    file(COPY ${TESSARON_DEBIAN_JUCE_CMAKE_DIR}/ DESTINATION ${TESSARON_JUCE_COPY}/cmake)
    # The copy keeps Debian's old times: a source that a dropped patch had changed would look
    # older than its object and never be compiled again. The compiler cache still hits for
    # what did not change.
    file(GLOB_RECURSE copied_module_files ${TESSARON_JUCE_COPY}/modules/*)
    file(TOUCH_NOCREATE ${copied_module_files})

    foreach(patch_file IN LISTS TESSARON_JUCE_PATCHES)
        execute_process(COMMAND ${TESSARON_PATCH} -p1 --forward --batch --silent -i ${patch_file}
                        WORKING_DIRECTORY ${TESSARON_JUCE_COPY}/modules
                        RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "Patch ${patch_file} does not apply:\n${patch_output}")
        endif()
    endforeach()

    file(READ ${TESSARON_JUCE_COPY}/cmake/JUCEConfig.cmake config_text)
    string(REPLACE "${TESSARON_DEBIAN_JUCE_MODULES_DIR}" "${TESSARON_JUCE_COPY}/modules" config_text "${config_text}")
    file(WRITE ${TESSARON_JUCE_COPY}/cmake/JUCEConfig.cmake "${config_text}")
    file(WRITE ${stamp_file} "${stamp_text}")
endif()

# Forced: a build tree configured before would otherwise keep finding Debian's copy.
set(JUCE_DIR ${TESSARON_JUCE_COPY}/cmake CACHE PATH "The patched copy of the framework's package configuration" FORCE)
find_package(JUCE ${TESSARON_JUCE_VERSION} CONFIG REQUIRED PATHS ${TESSARON_JUCE_COPY}/cmake NO_DEFAULT_PATH)
