# The front end, embedded into the executable.
#
# npm builds frontend/ into frontend/dist, once per clone for every build
# folder (cmake/frontend_page.cmake, which installs the npm packages first when
# they are missing or were installed from another lock file); the embed_assets
# tool then turns that folder into a generated source holding the compressed
# asset table, compiled into voltaryne_assets. Only the executable and the
# tests link it, so the core library builds without npm.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(VOLTARYNE_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(VOLTARYNE_FRONTEND_DIST ${VOLTARYNE_FRONTEND_DIR}/dist)
set(VOLTARYNE_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend/dist.stamp)
set(VOLTARYNE_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)

# Runs on every build; the stamp changes only when the page does.
add_custom_target(voltaryne_page
  COMMAND ${CMAKE_COMMAND} -DNPM=${NPM_EXECUTABLE} -DFRONTEND_DIR=${VOLTARYNE_FRONTEND_DIR}
          -DSTAMP=${VOLTARYNE_FRONTEND_STAMP} -P ${PROJECT_SOURCE_DIR}/cmake/frontend_page.cmake
  BYPRODUCTS ${VOLTARYNE_FRONTEND_STAMP}
  COMMENT "Building the front end (when its sources changed)"
  VERBATIM)

add_executable(embed_assets ${PROJECT_SOURCE_DIR}/tools/embed_assets/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::ZSTD)
# A build tool: never instrumented, even in a sanitizer build.
set_target_properties(embed_assets PROPERTIES
  COMPILE_OPTIONS ""
  LINK_OPTIONS ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

add_custom_command(
  OUTPUT ${VOLTARYNE_ASSETS_SOURCE}
  COMMAND embed_assets ${VOLTARYNE_FRONTEND_DIST} ${VOLTARYNE_ASSETS_SOURCE}
  DEPENDS embed_assets ${VOLTARYNE_FRONTEND_STAMP}
  COMMENT "Embedding the front end")

add_library(voltaryne_assets STATIC ${VOLTARYNE_ASSETS_SOURCE})
target_link_libraries(voltaryne_assets PRIVATE vt_lib)
add_dependencies(voltaryne_assets voltaryne_page)
