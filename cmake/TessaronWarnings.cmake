# The framework's recommended warnings, applied to the project's own sources
# only (the framework's modules compile in the same target without them).
get_target_property(TESSARON_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(NOT TESSARON_WARNING_FLAGS)
    set(TESSARON_WARNING_FLAGS "")
endif()

function(tessaron_apply_warnings)
    if(ARGN)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${TESSARON_WARNING_FLAGS})
    endif()
endfunction()
