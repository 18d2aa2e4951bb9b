# The browser build (emscripten): the libraries come from the cache folder
# that `./zv setup web` fills (Bullet and stb built from Debian's sources, the
# header-only ones linked in), or from emscripten's own JS libraries (WebGL 2,
# OpenAL). The targets keep the names the native build gives them.
set(ZV_WEB_SYSROOT "$ENV{HOME}/.cache/zorvane-web/sysroot" CACHE PATH "Libraries built for the browser (web/build.sh passes its own)")
if(NOT EXISTS "${ZV_WEB_SYSROOT}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "no browser libraries in ${ZV_WEB_SYSROOT}: run ./zv setup web")
endif()
set(ZV_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZV_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# Compiler gaps of this emscripten's libc++ (coroutines, floating-point
# charconv, no execinfo), filled by small headers of ours.
set(ZV_WEB_COMPAT "${PROJECT_SOURCE_DIR}/web/compat")
add_compile_options(-fexceptions "SHELL:-isystem ${ZV_WEB_COMPAT}" -D_LIBCPP_ENABLE_EXPERIMENTAL)
add_link_options(-fexceptions)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${ZV_WEB_SYSROOT}/include")
add_library(SQLite::SQLite3 INTERFACE IMPORTED)  # preferences live in the browser's storage
add_library(Threads::Threads INTERFACE IMPORTED)  # one thread
add_library(zv_bullet INTERFACE)
target_include_directories(zv_bullet SYSTEM INTERFACE "${ZV_WEB_SYSROOT}/include/bullet")
target_link_libraries(zv_bullet INTERFACE
  "${ZV_WEB_SYSROOT}/lib/libBulletDynamics.a" "${ZV_WEB_SYSROOT}/lib/libBulletCollision.a"
  "${ZV_WEB_SYSROOT}/lib/libLinearMath.a")
foreach(lib SDL2 EPOXY SNDFILE)
  add_library(PkgConfig::${lib} INTERFACE IMPORTED)
endforeach()
add_library(PkgConfig::OPENAL INTERFACE IMPORTED)
target_link_libraries(PkgConfig::OPENAL INTERFACE -lopenal)
add_library(PkgConfig::STB INTERFACE IMPORTED)
target_include_directories(PkgConfig::STB SYSTEM INTERFACE "${ZV_WEB_SYSROOT}/include/stb")
target_link_libraries(PkgConfig::STB INTERFACE "${ZV_WEB_SYSROOT}/lib/libstb.a")

# The page's script and wasm, with the assets packed beside them.
function(zv_web_app target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" LINK_OPTIONS "")
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sEXIT_RUNTIME=0 -sINVOKE_RUN=0
    "SHELL:-sEXPORTED_RUNTIME_METHODS=['callMain','FS']"
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
    "SHELL:--exclude-file *.md")
  # The fonts the UI reads by their system paths (Fonts/Default), packed at those paths.
  foreach(font /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
    if(EXISTS ${font})
      target_link_options(${target} PRIVATE "SHELL:--preload-file ${font}@${font}")
    else()
      message(WARNING "${font} is missing (fonts-ipafont-gothic, fonts-dejavu-core); the page's text will be boxes")
    endif()
  endforeach()
  # A changed asset repacks the data file.
  file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/*")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${assets})
endfunction()
