# Builds core/wasm as a separate Emscripten project and drops its output
# (tovanel-core.js and tovanel-core.wasm) into frontend/src/wasm/, where the
# binding module frontend/src/core.js loads it in the page, in workers and
# in Node.
include(ExternalProject)

find_program(EMCMAKE emcmake REQUIRED)
set(TOVANEL_WASM_OUT ${PROJECT_SOURCE_DIR}/frontend/src/wasm)

ExternalProject_Add(core_wasm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/core/wasm
  BINARY_DIR ${CMAKE_BINARY_DIR}/wasm
  CMAKE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${EMCMAKE} ${CMAKE_COMMAND}
  CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVANEL_WASM_OUT=${TOVANEL_WASM_OUT}
             -DTOVANEL_UNICODE_TABLES=${TOVANEL_UNICODE_TABLES}
  BUILD_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${CMAKE_COMMAND} --build .
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${TOVANEL_WASM_OUT}/tovanel-core.js ${TOVANEL_WASM_OUT}/tovanel-core.wasm
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
add_dependencies(core_wasm unicode_tables)
