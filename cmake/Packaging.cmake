# What `cpack` makes from the installed files: on Linux a Debian package whose dependencies are
# read from the binaries by dpkg-shlibdeps (from dpkg-dev); on Windows a ZIP and an installer
# (NSIS's makensis, from Debian's nsis).
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantrel maintainers <maintainers@users.noreply.c-seed-2935f2a4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantrel turns a typed list of IPv4 address ranges, one a.b.c.d-e.f.g.h
per line, into the binary range file iprange.ipr.

The package holds the window (vantrel), where ranges are pasted and
written with one button, and the command-line tool (vantrel-cli) with
these commands:
 build   writes a range file from a list, as the window does
 check   reports every failing line of a list and warns about values
         not stored as typed
 dump    prints the ranges of a range file as text
 import  reads lists in the common forms (addresses, CIDR blocks,
         named ranges, DAT and P2B block lists, range files,
         gzip-compressed or not), merges them, leaves out allow-lists,
         keeps what every list holds, counts, and prints CIDR blocks
 export  writes the merged ranges of lists as an nftables or ipset
         script, or as a P2P, DAT or P2B block list for BitTorrent
         clients
 diff    prints the addresses only in an old list and only in a new one
 find    prints the records of a range file that hold each address,
         from the command line or from lists of addresses

The manual page vantrel-cli(1) describes each command's options.")
# The default build keeps debug information; an installed program does not need it.
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The window loads its display plugin at run time, where dpkg-shlibdeps can't see it, and
    # Qt's library only recommends the package that holds it.
    if(VANTREL_APP_TOOLKIT STREQUAL "qt")
        set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
    endif()
    # Debian keeps a package's licence in its doc folder, in the machine-readable form: the MIT
    # licence is "Expat" there, and the text's blank lines become " .".
    string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" licence_text "${VANTREL_LICENSE}")
    string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
    string(REGEX REPLACE "([^\n]+)" " \\1" licence_text "${licence_text}")
    file(WRITE ${PROJECT_BINARY_DIR}/copyright
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: ${PROJECT_NAME}\n"
         "Source: ${PROJECT_HOMEPAGE_URL}\n"
         "\n"
         "Files: *\n"
         "Copyright: ${VANTREL_COPYRIGHT_HOLDER}\n"
         "License: Expat\n"
         "${licence_text}")
    install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION share/doc/${PROJECT_NAME})
    # A package made by its own authors has one changelog, in Debian's changelog form and
    # compressed as Debian keeps them: the project's NEWS.md, whose entries say what changed for
    # the user.
    set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
    set(news_to_changelog ${CMAKE_CURRENT_LIST_DIR}/news-to-changelog.sh)
    add_custom_command(OUTPUT ${changelog}
        COMMAND ${news_to_changelog} ${PROJECT_SOURCE_DIR}/NEWS.md ${CPACK_PACKAGE_NAME}
                ${CPACK_PACKAGE_CONTACT} > ${PROJECT_BINARY_DIR}/changelog
        COMMAND gzip -9n --force ${PROJECT_BINARY_DIR}/changelog
        DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${news_to_changelog}
        VERBATIM)
    add_custom_target(changelog ALL DEPENDS ${changelog})
    install(FILES ${changelog} DESTINATION share/doc/${PROJECT_NAME})
    # strip keeps the compiler's version notes (.comment), which an installed program has no
    # use for; Debian's packaging tools remove them too.
    configure_file(${CMAKE_CURRENT_LIST_DIR}/StripComments.cmake.in StripComments.cmake @ONLY)
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/StripComments.cmake)
else()
    # One ZIP that runs where it is unpacked: the programs, a README for Windows users and the
    # licence, both with the CR LF line ends that every Windows editor shows right. Beside it, an
    # installer of the same files with a Start-menu entry and an uninstaller, from our own
    # template (cmake/windows/NSIS.template.in), which CPack finds on the module path.
    set(CPACK_GENERATOR ZIP)
    if(VANTREL_BUILD_APP)
        list(APPEND CPACK_GENERATOR NSIS)
    endif()
    list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/windows)
    set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vantrel)
    set(CPACK_NSIS_VANTREL_ICON ${PROJECT_SOURCE_DIR}/app/icons/vantrel.ico)
    set(CPACK_NSIS_VANTREL_COPYRIGHT "${VANTREL_COPYRIGHT}")
    # The 64-bit installer is itself a 64-bit program: machines without 32-bit support run it.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(vantrel_windows_arch win64)
        set(CPACK_NSIS_VANTREL_TARGET amd64-unicode)
    else()
        set(vantrel_windows_arch win32)
        set(CPACK_NSIS_VANTREL_TARGET x86-unicode)
    endif()
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${vantrel_windows_arch}")
    # The title's underline is as long as the title with its version.
    string(LENGTH "Vantrel ${PROJECT_VERSION} for Windows" vantrel_readme_title_length)
    string(REPEAT "=" ${vantrel_readme_title_length} VANTREL_README_TITLE_UNDERLINE)
    configure_file(docs/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
            DESTINATION .)
endif()

include(CPack)
