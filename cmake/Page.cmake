# The page is bundled with esbuild and embedded as Brotli streams; both are build steps.
set(LUMARELLO_NODE_MODULES ${CMAKE_SOURCE_DIR}/node_modules)
find_program(NODE_EXECUTABLE node REQUIRED)
find_program(NPM_EXECUTABLE npm REQUIRED)
if(NOT EXISTS ${LUMARELLO_NODE_MODULES}/.bin/esbuild)
  message(STATUS "Installing the page's build tools (npm ci)")
  execute_process(COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} RESULT_VARIABLE npm_result)
  if(NOT npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci failed")
  endif()
endif()

file(GLOB_RECURSE LUMARELLO_PAGE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/page/*.js ${CMAKE_SOURCE_DIR}/page/*.css
     ${CMAKE_SOURCE_DIR}/page/*.html ${CMAKE_SOURCE_DIR}/page/*.png)

set(LUMARELLO_PAGE_DIST ${CMAKE_BINARY_DIR}/page/dist)
set(LUMARELLO_PAGE_TABLE ${CMAKE_BINARY_DIR}/page/page_files_table.cpp)
add_custom_command(
  OUTPUT ${LUMARELLO_PAGE_TABLE} ${LUMARELLO_PAGE_DIST}/index.html
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/build-page.mjs
          --dist ${LUMARELLO_PAGE_DIST} --table ${LUMARELLO_PAGE_TABLE}
          --version ${PROJECT_VERSION}
  DEPENDS ${LUMARELLO_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/tools/build-page.mjs ${CMAKE_SOURCE_DIR}/CMakeLists.txt
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Bundling and embedding the page"
  VERBATIM)
add_custom_target(page DEPENDS ${LUMARELLO_PAGE_TABLE})
