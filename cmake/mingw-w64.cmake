# Cross-builds the Windows programs on Debian with MinGW-w64 (the posix thread
# model, which has std::thread); ctest runs what it builds under Wine.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DSDL_PREFIX=<SDL 1.2 for Windows> \
#         [-DTEST_PREFIX=<GoogleTest, libpng and zlib for Windows>] ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SDL_PREFIX} ${TEST_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Wine's 64-bit loader (no "wine32 is missing" warning), where the system's
# wine64 package puts it; any wine on PATH otherwise.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  execute_process(COMMAND sh -c "dpkg -L wine64 2>/dev/null | grep '/wine64$' | head -1"
    OUTPUT_VARIABLE WINE_LOADER OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT WINE_LOADER)
    find_program(WINE_LOADER NAMES wine64 wine)
  endif()
  if(WINE_LOADER)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_LOADER})
  endif()
endif()
