# Toolchain file: 32-bit Windows programs, built with mingw-w64. They are compiled and linked
# only: Debian's Wine here runs 64-bit programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANTREL_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
