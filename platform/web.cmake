# The platform layers of the browser build (emscripten): the same interfaces over the page —
# WebGL2 for the graphics layer, the canvas and the page's keys for the window layer, Web Audio
# for the music. The libraries come from the web library cache (scripts/web_libs.sh), which is
# on CMAKE_PREFIX_PATH; nothing of the machine's own is used.
set(P ${CMAKE_CURRENT_SOURCE_DIR})
find_path(LV_WEB_INCLUDE fftw3.h REQUIRED)
include_directories(SYSTEM ${LV_WEB_INCLUDE})
find_library(LV_WEB_VORBISFILE vorbisfile REQUIRED)
find_library(LV_WEB_VORBIS vorbis REQUIRED)
find_library(LV_WEB_OGG ogg REQUIRED)
find_library(LV_WEB_FFTW3F fftw3f REQUIRED)
set(LV_WEB_GPU_LIBS)
foreach(lib glslang SPIRV MachineIndependent OSDependent HLSL OGLCompiler GenericCodeGen
            glslang-default-resource-limits spirv-cross-c spirv-cross-glsl
            spirv-cross-core)
  find_library(LV_WEB_LIB_${lib} NAMES ${lib} REQUIRED)
  list(APPEND LV_WEB_GPU_LIBS ${LV_WEB_LIB_${lib}})
endforeach()

add_library(lv_os STATIC ${P}/os/files.cpp ${P}/os/message_queue.cpp ${P}/os/web/winuser_web.cpp ${P}/os/web/window_web.cpp
            ${P}/os/web/win32_web.cpp ${P}/os/web/dialog_web.cpp)
target_include_directories(lv_os PUBLIC ${PROJECT_SOURCE_DIR})

lv_library(lv_image DIR ${P}/image DEPS PNG::PNG)

add_library(lv_audio STATIC ${P}/audio/analysis.cpp ${P}/audio/bass_channels.cpp ${P}/audio/pcm.cpp ${P}/audio/playback.cpp
            ${P}/audio/web/bass_web.cpp)
target_include_directories(lv_audio PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lv_audio PUBLIC lv_os ${LV_WEB_VORBISFILE} ${LV_WEB_VORBIS} ${LV_WEB_OGG} ${LV_WEB_FFTW3F})

add_library(lv_gpu STATIC ${P}/gpu/d3d_api.cpp ${P}/gpu/hlsl_compiler.cpp ${P}/gpu/shader_blob.cpp ${P}/gpu/gl_formats.cpp ${P}/gpu/gpu_trace.cpp
            ${P}/gpu/webgl/webgl_device.cpp ${P}/gpu/webgl/webgl_context.cpp ${P}/gpu/webgl/webgl_formats.cpp
            ${P}/gpu/webgl/webgl_swapchain.cpp)
target_include_directories(lv_gpu PUBLIC ${PROJECT_SOURCE_DIR})
# OpenGL 4.5's enum names for the shared format table and compiler (platform/gpu/webgl/include).
target_include_directories(lv_gpu PRIVATE ${P}/gpu/webgl/include)
target_compile_definitions(lv_gpu PRIVATE ENABLE_HLSL=1)
# wasm-ld, like lld, finds symbols in any archive of the line: no group is needed for glslang's cycle.
target_link_libraries(lv_gpu PUBLIC lv_os ${LV_WEB_GPU_LIBS})
