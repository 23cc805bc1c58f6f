# Writes the web deployment's generated files into frontend/ after the parts
# of the build that fill it: the start page (from scripts/webapp/page.html,
# with its module graph for its start script, parsed with Debian's
# node-acorn, and the first screen, made by running the app in Chromium
# whenever what it shows has changed), the PNG icons (rendered from
# icons/icon.svg) and the service worker sw.js, whose precache list and
# version come from what frontend/ then holds. Runs every build; a file is
# rewritten only when its bytes change.
find_program(NODE node REQUIRED)
# Found here so that a missing renderer stops the configure step; the script
# runs it from the path.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(_frontend ${PROJECT_SOURCE_DIR}/frontend)

add_custom_target(webapp ALL
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
          ${NODE} ${PROJECT_SOURCE_DIR}/scripts/webapp/build.mjs ${_frontend}
  BYPRODUCTS ${_frontend}/index.html ${_frontend}/sw.js ${_frontend}/icons/icon-192.png ${_frontend}/icons/icon-512.png
  COMMENT "Writing the start page, the service worker and the icons"
  VERBATIM)
if(TARGET core_wasm)
  add_dependencies(webapp core_wasm)
endif()
# The first screen shows a chapter from the Bible data.
if(TARGET bible_data)
  add_dependencies(webapp bible_data)
endif()
# The desktop program's resource table is made from frontend/ too, so after
# these files.
if(TARGET tovanel_resources)
  add_dependencies(tovanel_resources webapp)
endif()
