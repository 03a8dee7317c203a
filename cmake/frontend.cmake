# The front end, embedded into the executable.
#
# npm builds frontend/ into a folder of this build tree (installing the npm
# packages first when frontend/node_modules is missing or older than the lock
# file); the embed_assets tool then turns that folder into a generated source
# holding the compressed asset table, compiled into voltaryne_assets. Only the
# executable and the tests link it, so the core library builds without npm.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(VOLTARYNE_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(VOLTARYNE_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend/dist)
set(VOLTARYNE_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend/dist.stamp)
set(VOLTARYNE_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)

file(GLOB_RECURSE VOLTARYNE_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${VOLTARYNE_FRONTEND_DIR}/src/*
  ${VOLTARYNE_FRONTEND_DIR}/public/*)
list(APPEND VOLTARYNE_FRONTEND_SOURCES
  ${VOLTARYNE_FRONTEND_DIR}/index.html
  ${VOLTARYNE_FRONTEND_DIR}/package.json
  ${VOLTARYNE_FRONTEND_DIR}/vite.config.ts
  ${VOLTARYNE_FRONTEND_DIR}/tsconfig.json
  ${VOLTARYNE_FRONTEND_DIR}/tailwind.config.js
  ${VOLTARYNE_FRONTEND_DIR}/postcss.config.js)

add_custom_command(
  OUTPUT ${VOLTARYNE_FRONTEND_DIR}/node_modules/.package-lock.json
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund
  DEPENDS ${VOLTARYNE_FRONTEND_DIR}/package-lock.json
  WORKING_DIRECTORY ${VOLTARYNE_FRONTEND_DIR}
  COMMENT "Installing the front end's npm packages")

add_custom_command(
  OUTPUT ${VOLTARYNE_FRONTEND_STAMP}
  COMMAND ${NPM_EXECUTABLE} run --silent build -- --logLevel warn --outDir ${VOLTARYNE_FRONTEND_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${VOLTARYNE_FRONTEND_STAMP}
  DEPENDS ${VOLTARYNE_FRONTEND_SOURCES} ${VOLTARYNE_FRONTEND_DIR}/node_modules/.package-lock.json
  WORKING_DIRECTORY ${VOLTARYNE_FRONTEND_DIR}
  COMMENT "Building the front end")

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
