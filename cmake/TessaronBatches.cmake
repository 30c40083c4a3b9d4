# Most of what one source here costs to compile is parsing the framework's headers. A batch
# file includes several sources, so those headers are parsed once per batch. Batches name their
# sources relative to the checkout (which is on every target's include path), so the compiler
# cache still serves a clone in another folder; the build system's own unity files would name
# them by absolute path. Any two sources of a target may share a batch, so names private to a
# source (an unnamed namespace, a static) must still differ across the target.

# tessaron_batched_sources(<out_var> <name> <batch_size> <sources...>): writes the batch files
# for <name> into the build tree and sets <out_var> to their paths. A file is only rewritten
# when its list changes, so reconfiguring rebuilds nothing.
function(tessaron_batched_sources out_var name batch_size)
    set(sources ${ARGN})
    list(SORT sources)
    set(batches "")
    set(content "")
    set(count 0)
    set(index 0)
    list(LENGTH sources remaining)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR remaining "${remaining} - 1")
        if(count EQUAL batch_size OR remaining EQUAL 0)
            set(batch ${CMAKE_BINARY_DIR}/batches/${name}_${index}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
            list(APPEND batches ${batch})
            set(content "")
            set(count 0)
            math(EXPR index "${index} + 1")
        endif()
    endforeach()
    # Batches left from a longer list would otherwise linger unused.
    file(GLOB stale ${CMAKE_BINARY_DIR}/batches/${name}_*.cpp)
    foreach(file IN LISTS stale)
        if(NOT file IN_LIST batches)
            file(REMOVE ${file})
        endif()
    endforeach()
    # A type from an unnamed namespace inside an included source is no header's fault here.
    if(batches)
        set_property(SOURCE ${batches} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    set(${out_var} ${batches} PARENT_SCOPE)
endfunction()
