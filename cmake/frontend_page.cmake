# Builds the page once per clone, for every build folder of it: the page does
# not depend on the build's options. Runs on every build (a few hundred file
# hashes); npm builds the page into frontend/dist only when the hash of its
# inputs (the sources, the build scripts, the configuration files and the
# installed lock file) differs from the one of the last page built there.
# The build folder's stamp then holds that hash, and changes only when the
# page does, so the build folder embeds the page again only then.
#
#   cmake -DNPM=npm -DFRONTEND_DIR=<frontend> -DSTAMP=<build>/frontend/dist.stamp
#         -P cmake/frontend_page.cmake

if(NOT NPM OR NOT FRONTEND_DIR OR NOT STAMP)
  message(FATAL_ERROR "usage: cmake -DNPM=npm -DFRONTEND_DIR=<frontend> -DSTAMP=<stamp> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/npm_install.cmake)

npm_install_lock("${FRONTEND_DIR}")
npm_install("${FRONTEND_DIR}" "${NPM}")

file(GLOB_RECURSE inputs RELATIVE "${FRONTEND_DIR}" "${FRONTEND_DIR}/src/*" "${FRONTEND_DIR}/public/*"
     "${FRONTEND_DIR}/scripts/*")
list(APPEND inputs index.html package.json vite.config.ts tsconfig.json tailwind.config.js postcss.config.js)
list(SORT inputs)
set(listing "${NPM_INSTALL_MARKER}\n")
foreach(input IN LISTS inputs)
  file(SHA256 "${FRONTEND_DIR}/${input}" hash)
  string(APPEND listing "${hash} ${input}\n")
endforeach()
string(SHA256 page_hash "${listing}")

set(dist "${FRONTEND_DIR}/dist")
set(built_marker "${FRONTEND_DIR}/node_modules/.voltaryne-page")
set(built "")
if(EXISTS "${built_marker}" AND EXISTS "${dist}/index.html")
  file(READ "${built_marker}" built)
endif()
if(NOT built STREQUAL page_hash)
  file(REMOVE "${built_marker}")
  message(STATUS "npm run build in ${FRONTEND_DIR}")
  execute_process(COMMAND "${NPM}" run --silent build -- --logLevel warn --outDir "${dist}" --emptyOutDir
    WORKING_DIRECTORY "${FRONTEND_DIR}" COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE "${built_marker}" "${page_hash}")
endif()

set(stamped "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" stamped)
endif()
if(NOT stamped STREQUAL page_hash)
  file(WRITE "${STAMP}" "${page_hash}")
endif()
