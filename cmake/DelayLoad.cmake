# Imports a Windows program loads only when it first calls them (delay-loaded). Windows
# looks for a DLL that is not one of its known DLLs in the program's own folder first: a
# launcher run from a Downloads folder, where a web page may drop "version.dll", would
# load that file before any of its code runs. Delay-loaded, such a DLL is only looked for
# after the program restricted the search to the system folder (platform/dll_search.h).
#
# launcher_delay_load(<target> <name>...) gives the target, for each import library
# lib<name>.a of the MinGW sysroot, a delay import library of the same name (made by
# dlltool from the exports that library names) in a folder its link searches first, and
# the runtime's delay-load helper.
function(launcher_delay_load target)
  set(dir ${CMAKE_BINARY_DIR}/delayload/${target})
  file(MAKE_DIRECTORY ${dir})
  foreach(name IN LISTS ARGN)
    find_library(_import_${name} NAMES lib${name}.a NO_CACHE REQUIRED)
    execute_process(COMMAND ${CMAKE_NM} -P --defined-only ${_import_${name}}
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "__imp_[^ \n]+ I" imports "${symbols}")
    set(exports "")
    foreach(import IN LISTS imports)
      string(REGEX REPLACE "^__imp_(.*) I$" "\\1" export "${import}")
      # i686 names carry the C prefix: the export is the name without it ("Name@8").
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        string(REGEX REPLACE "^_" "" export "${export}")
      endif()
      list(APPEND exports "${export}")
    endforeach()
    list(REMOVE_DUPLICATES exports)
    list(JOIN exports "\n  " lines)
    file(WRITE ${dir}/${name}.def "LIBRARY ${name}.dll\nEXPORTS\n  ${lines}\n")
    set(kill_at "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(kill_at --kill-at)
    endif()
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${name}.def
                            --dllname ${name}.dll ${kill_at} --output-delaylib ${dir}/lib${name}.a
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE delayimp)
endfunction()
