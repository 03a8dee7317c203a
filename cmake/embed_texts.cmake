# voltaryne_embed_texts(TARGET OUTPUT NAMESPACE ns ENTRIES name1 file1 name2 file2 ...)
#
# Builds the files into TARGET as texts: a source generated at build time
# (regenerated whenever a file changes) that defines
# `const std::string_view ns::name` for each entry. The declarations live in a
# hand-written header next to the code that uses them.
set(VOLTARYNE_EMBED_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/embed_texts_generate.cmake)

function(voltaryne_embed_texts target output)
  cmake_parse_arguments(EMBED "" "NAMESPACE" "ENTRIES" ${ARGN})
  set(files)
  set(pairs)
  list(LENGTH EMBED_ENTRIES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET EMBED_ENTRIES ${i} name)
    list(GET EMBED_ENTRIES ${j} file)
    list(APPEND files ${file})
    list(APPEND pairs "${name}=${file}")
  endforeach()
  string(REPLACE ";" "|" pairs_arg "${pairs}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${EMBED_NAMESPACE} "-DENTRIES=${pairs_arg}"
            -P ${VOLTARYNE_EMBED_GENERATOR}
    DEPENDS ${files} ${VOLTARYNE_EMBED_GENERATOR}
    COMMENT "Embedding texts into ${output}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
