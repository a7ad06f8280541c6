# The sources of the block format, the block writers and tvpack, shared by
# the native build (tools/CMakeLists.txt) and the Windows build
# (CMakeLists.txt). The format modules are portable and shared with tvun.exe.
set(BLOCKFORMAT_SOURCES
  ${TVUN_ROOT}/info/BlockFormat.cpp
  ${TVUN_ROOT}/info/PeImage.cpp)
set(TVFORMAT_SOURCES
  ${TVUN_ROOT}/tools/BlockWriter.cpp
  ${TVUN_ROOT}/tools/TreeWriter.cpp)
set(TVPACK_SOURCES
  ${TVUN_ROOT}/tools/CodePage.cpp
  ${TVUN_ROOT}/tools/ExecutionLevel.cpp
  ${TVUN_ROOT}/tools/FileIo.cpp
  ${TVUN_ROOT}/tools/Manifest.cpp
  ${TVUN_ROOT}/tools/ManifestChecks.cpp
  ${TVUN_ROOT}/tools/RegFile.cpp
  ${TVUN_ROOT}/tools/tvpack.cpp
  ${TVUN_ROOT}/tools/tvpackBlock.cpp
  ${TVUN_ROOT}/tools/tvpackCommandLine.cpp
  ${TVUN_ROOT}/tools/tvpackScan.cpp)
# Code pages: WideCharToMultiByte on Windows, iconv elsewhere.
if(WIN32)
  list(APPEND TVPACK_SOURCES ${TVUN_ROOT}/tools/CodePageWin32.cpp)
else()
  list(APPEND TVPACK_SOURCES ${TVUN_ROOT}/tools/CodePageIconv.cpp)
endif()
