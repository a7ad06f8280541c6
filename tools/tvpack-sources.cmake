# The sources of the block format, the block writers, the library for
# installers and tvpack, shared by the native build (tools/CMakeLists.txt)
# and the Windows build (CMakeLists.txt). The format modules and the path
# rule are portable and shared with tvun.exe; the product's own code,
# tvcore, is built into tvpack.exe too, for tvpack check.
set(BLOCKFORMAT_SOURCES
  ${TVUN_ROOT}/info/BlockFormat.cpp
  ${TVUN_ROOT}/info/InstallationPath.cpp
  ${TVUN_ROOT}/info/PeImage.cpp)
set(TVFORMAT_SOURCES
  ${TVUN_ROOT}/tools/BlockWriter.cpp
  ${TVUN_ROOT}/tools/TreeWriter.cpp)
# The checks and the packer that tvpack and the library for installers are
# built on; the library adds its C interface, tools/tvblock.cpp.
set(TVBLOCK_SOURCES
  ${TVUN_ROOT}/tools/CodePage.cpp
  ${TVUN_ROOT}/tools/Digits.cpp
  ${TVUN_ROOT}/tools/ExecutionLevel.cpp
  ${TVUN_ROOT}/tools/ManifestChecks.cpp
  ${TVUN_ROOT}/tools/Packer.cpp
  ${TVUN_ROOT}/tools/PeResources.cpp
  ${TVUN_ROOT}/tools/UninstallerImage.cpp
  ${TVUN_ROOT}/tools/tvpackBlock.cpp)
set(TVPACK_SOURCES
  ${TVUN_ROOT}/tools/Manifest.cpp
  ${TVUN_ROOT}/tools/RegFile.cpp
  ${TVUN_ROOT}/tools/Sink.cpp
  ${TVUN_ROOT}/tools/tvpack.cpp
  ${TVUN_ROOT}/tools/tvpackCommandLine.cpp
  ${TVUN_ROOT}/tools/tvpackScan.cpp)
# Code pages: WideCharToMultiByte on Windows, iconv elsewhere; files and
# folders: the wide Win32 calls, POSIX elsewhere; tvpack check: what a run
# would do on this machine, on Windows only.
if(WIN32)
  list(APPEND TVBLOCK_SOURCES ${TVUN_ROOT}/tools/CodePageWin32.cpp ${TVUN_ROOT}/tools/FileIoWin32.cpp)
  list(APPEND TVPACK_SOURCES ${TVUN_ROOT}/tools/DryRegistry.cpp ${TVUN_ROOT}/tools/DryRemoval.cpp
    ${TVUN_ROOT}/tools/tvpackCheckWin32.cpp)
  file(GLOB TVCORE_SOURCES CONFIGURE_DEPENDS ${TVUN_ROOT}/core/*.cpp ${TVUN_ROOT}/info/*.cpp ${TVUN_ROOT}/run/*.cpp
    ${TVUN_ROOT}/ui/*.cpp)
  list(REMOVE_ITEM TVCORE_SOURCES ${TVUN_ROOT}/run/WinMain.cpp ${TVUN_ROOT}/run/Startup.cpp ${BLOCKFORMAT_SOURCES})
else()
  list(APPEND TVBLOCK_SOURCES ${TVUN_ROOT}/tools/CodePageIconv.cpp ${TVUN_ROOT}/tools/FileIoPosix.cpp)
  list(APPEND TVPACK_SOURCES ${TVUN_ROOT}/tools/tvpackCheckPosix.cpp)
endif()
