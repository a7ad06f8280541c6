# The sources of the block format, the block writers, the library for
# installers and tvpack, shared by the native build (tvpack/CMakeLists.txt)
# and the Windows build (CMakeLists.txt). The format modules and the path
# rule are portable and shared with tvun.exe; the product's own code,
# tvcore, is built into tvpack.exe too, for tvpack check.
set(BLOCKFORMAT_SOURCES
  ${TVUN_ROOT}/info/BlockFormat.cpp
  ${TVUN_ROOT}/info/InstallationPath.cpp
  ${TVUN_ROOT}/info/PeImage.cpp)
set(TVFORMAT_SOURCES
  ${TVUN_ROOT}/tvblock/BlockWriter.cpp
  ${TVUN_ROOT}/tvblock/TreeWriter.cpp)
# The checks and the packer that tvpack and the library for installers are
# built on; the library adds its C interface, tvblock/tvblock.cpp.
set(TVBLOCK_SOURCES
  ${TVUN_ROOT}/tvblock/CodePage.cpp
  ${TVUN_ROOT}/tvblock/Digits.cpp
  ${TVUN_ROOT}/tvblock/ExecutionLevel.cpp
  ${TVUN_ROOT}/tvblock/ManifestChecks.cpp
  ${TVUN_ROOT}/tvblock/Packer.cpp
  ${TVUN_ROOT}/tvblock/PeResources.cpp
  ${TVUN_ROOT}/tvblock/TemporaryNames.cpp
  ${TVUN_ROOT}/tvblock/UninstallerImage.cpp
  ${TVUN_ROOT}/tvblock/PackedBlock.cpp)
set(TVPACK_SOURCES
  ${TVUN_ROOT}/tvpack/Manifest.cpp
  ${TVUN_ROOT}/tvpack/RegFile.cpp
  ${TVUN_ROOT}/tvpack/Sink.cpp
  ${TVUN_ROOT}/tvpack/tvpack.cpp
  ${TVUN_ROOT}/tvpack/tvpackCommandLine.cpp
  ${TVUN_ROOT}/tvpack/tvpackScan.cpp
  ${TVUN_ROOT}/tvpack/Wording.cpp)
# Code pages: WideCharToMultiByte on Windows, iconv elsewhere; files and
# folders: the wide Win32 calls, POSIX elsewhere; tvpack check: what a run
# would do on this machine, on Windows only.
if(WIN32)
  list(APPEND TVBLOCK_SOURCES ${TVUN_ROOT}/tvblock/CodePageWin32.cpp ${TVUN_ROOT}/tvblock/FileIoWin32.cpp)
  file(GLOB DRY_SOURCES CONFIGURE_DEPENDS ${TVUN_ROOT}/run/dry/*.cpp)
  list(APPEND TVPACK_SOURCES ${DRY_SOURCES} ${TVUN_ROOT}/tvpack/tvpackCheckWin32.cpp)
  file(GLOB TVCORE_SOURCES CONFIGURE_DEPENDS ${TVUN_ROOT}/core/*.cpp ${TVUN_ROOT}/info/*.cpp ${TVUN_ROOT}/run/*.cpp
    ${TVUN_ROOT}/ui/*.cpp)
  list(REMOVE_ITEM TVCORE_SOURCES ${TVUN_ROOT}/run/WinMain.cpp ${TVUN_ROOT}/run/Startup.cpp ${BLOCKFORMAT_SOURCES})
else()
  list(APPEND TVBLOCK_SOURCES ${TVUN_ROOT}/tvblock/CodePageIconv.cpp ${TVUN_ROOT}/tvblock/FileIoPosix.cpp)
  list(APPEND TVPACK_SOURCES ${TVUN_ROOT}/tvpack/tvpackCheckPosix.cpp)
endif()
