# Compiler settings shared by every target of the project.
if(MIRVEX_TSAN AND MIRVEX_ASAN)
  message(FATAL_ERROR "MIRVEX_TSAN and MIRVEX_ASAN cannot be combined")
endif()
if(MIRVEX_FUZZ AND MIRVEX_TSAN)
  message(FATAL_ERROR "MIRVEX_FUZZ and MIRVEX_TSAN cannot be combined")
endif()
if(MIRVEX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MIRVEX_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

add_library(mirvex_options INTERFACE)
target_compile_options(mirvex_options INTERFACE -Wall -Wextra -Wpedantic)
if(MIRVEX_TSAN)
  target_compile_options(mirvex_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(mirvex_options INTERFACE -fsanitize=thread)
endif()
if(MIRVEX_FUZZ)
  # Every library gets libFuzzer's coverage hooks; only the fuzz targets link
  # libFuzzer's main (fuzz/CMakeLists.txt).
  target_compile_options(mirvex_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(MIRVEX_ASAN OR MIRVEX_FUZZ)
  target_compile_options(mirvex_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(mirvex_options INTERFACE -fsanitize=address,undefined)
endif()

# The build options reach the code through one generated header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
target_include_directories(mirvex_options INTERFACE ${CMAKE_BINARY_DIR}/generated)
