# The core's sources, shared by the native build (core/CMakeLists.txt) and
# the WebAssembly build (core/wasm/CMakeLists.txt).
#
# Every .cc below core/ is part of the library except:
#   *_test.cc   GoogleTest cases, linked into core_tests
#   *_bench.cc  Google Benchmark cases, linked into tovanel-bench
#   *_fuzz.cc   libFuzzer entry points, one binary each
#   wasm/       the Embind bindings, only in the WebAssembly build
# New files join by being added; no list needs editing.

set(TOVANEL_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})

file(GLOB_RECURSE _core_all CONFIGURE_DEPENDS ${TOVANEL_CORE_DIR}/*.cc)
set(TOVANEL_CORE_SOURCES "")
set(TOVANEL_CORE_TESTS "")
set(TOVANEL_CORE_BENCHES "")
set(TOVANEL_CORE_FUZZERS "")
foreach(f IN LISTS _core_all)
  file(RELATIVE_PATH rel ${TOVANEL_CORE_DIR} ${f})
  if(rel MATCHES "^wasm/")
    continue()
  elseif(rel MATCHES "_test\\.cc$")
    list(APPEND TOVANEL_CORE_TESTS ${f})
  elseif(rel MATCHES "_bench\\.cc$")
    list(APPEND TOVANEL_CORE_BENCHES ${f})
  elseif(rel MATCHES "_fuzz\\.cc$")
    list(APPEND TOVANEL_CORE_FUZZERS ${f})
  else()
    list(APPEND TOVANEL_CORE_SOURCES ${f})
  endif()
endforeach()

# nlohmann/json, Boost's hash tables and xxHash as header-only targets that
# work under Emscripten too: a folder holding only links to the libraries'
# headers, so that the wasm build never sees the rest of /usr/include.
set(_json_inc ${CMAKE_BINARY_DIR}/json-include)
foreach(_lib nlohmann boost xxhash.h)
  if(NOT EXISTS ${_json_inc}/${_lib})
    file(MAKE_DIRECTORY ${_json_inc})
    file(CREATE_LINK /usr/include/${_lib} ${_json_inc}/${_lib} SYMBOLIC)
  endif()
endforeach()
if(NOT TARGET tovanel_json)
  add_library(tovanel_json INTERFACE)
  target_include_directories(tovanel_json SYSTEM INTERFACE ${_json_inc})
endif()
