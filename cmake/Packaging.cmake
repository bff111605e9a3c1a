# Release packages, made by `cpack` in a build folder.
if(WIN32)
    # One ZIP that runs where it is unpacked: the programs and the README, no installer.
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(vantrel_windows_arch win64)
    else()
        set(vantrel_windows_arch win32)
    endif()
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${vantrel_windows_arch}")
    install(FILES README.md DESTINATION .)
    # Debug information stays in the build folder.
    set(CPACK_STRIP_FILES ON)
endif()

include(CPack)
