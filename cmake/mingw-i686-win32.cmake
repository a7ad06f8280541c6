# The same cross-compilers with the win32 thread model, for tvpack.exe
# alone: it needs no std::thread, and the posix model's winpthreads would
# add some 28 KB to it. Tests stay with the posix model (GoogleTest needs
# std::mutex).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
