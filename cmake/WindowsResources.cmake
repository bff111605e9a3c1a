# vantrel_windows_resources(TARGET DESCRIPTION): gives a Windows program its manifest and its
# version information, both from the project's version. The copyright line is the licence's
# (VANTREL_COPYRIGHT). Windows shows DESCRIPTION as the program's name (Task Manager, "Open
# with"): a name, not a sentence.

function(vantrel_windows_resources target description)
    set(VANTREL_RESOURCE_NAME ${target})
    set(VANTREL_RESOURCE_FILE_NAME ${target}.exe)
    set(VANTREL_RESOURCE_DESCRIPTION "${description}")
    set(VANTREL_RESOURCE_VERSION ${PROJECT_VERSION}.0)
    set(VANTREL_RESOURCE_COPYRIGHT "${VANTREL_COPYRIGHT}")
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    set(VANTREL_RESOURCE_MANIFEST ${dir}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in
                   ${VANTREL_RESOURCE_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}.rc)
    # windres reads the manifest when it compiles the script.
    set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS
                                ${VANTREL_RESOURCE_MANIFEST})
endfunction()
