# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings and sanitizers for every target of the player.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(ORVIK_WERROR)
  add_compile_options(-Werror)
endif()
if(ORVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVIK_SANITIZE_THREADS)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ORVIK_BUILD_FUZZ)
  # The fuzz targets run the player's own libraries: all of them are built instrumented for
  # libFuzzer's coverage and checked as the targets are.
  add_compile_options(-g -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
