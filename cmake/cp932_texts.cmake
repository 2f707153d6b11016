# nuruka's texts as CP932 bytes, with any compiler.
#
#   nuruka_cp932_texts(<target>)
#
# Sources are UTF-8 and their texts readable; the binary must hold the texts
# as code page 932 (Shift-JIS) bytes.  Rather than rely on one compiler's
# execution character set, the build compiles converted copies: every source
# of <target> that lies in the project tree, and every header found there,
# is copied by cp932_literals.py into <build>/cp932/ (same relative paths),
# with the non-ASCII characters of its ordinary literals written as octal
# escapes of their CP932 bytes.  <build>/cp932 is searched for headers before
# the source tree, so a converted source includes converted headers.  Each
# copy depends on its source and the script, so an edit rebuilds what it
# should; diagnostics and __FILE__ name the real source (#line).
#
# Call it, in the directory that creates the target, for every target that
# compiles nuruka's texts or includes a header holding them.  A target that
# does not gets the sources' UTF-8 texts, and platform/cp932.h stops its build.
# A source file can be converted for targets of one directory only.
#
# Tested by cp932_literals_test.py (the conversion), the static_assert in
# platform/cp932.h, the tests that pin texts as escaped bytes, and
# tools/compare_builds.sh (GCC and clang give the same bytes).
include_guard(GLOBAL)

# The Python 3 that runs the conversion, with its cp932 codec; cached as
# NURUKA_PYTHON3.  sys.executable names the interpreter itself, not a
# launcher such as pyenv's shim, which would cost far more than the
# conversion at every file.
function(_nuruka_cp932_python)
  if(NURUKA_PYTHON3)
    return()
  endif()
  find_program(nuruka_python3_found NAMES python3)
  set(found "")
  if(nuruka_python3_found)
    execute_process(
      COMMAND ${nuruka_python3_found} -c
        "import codecs, sys; codecs.lookup('cp932'); print(sys.executable)"
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(found "")
    endif()
  endif()
  if(found STREQUAL "")
    message(FATAL_ERROR
      "nuruka's build writes its texts as CP932 with Python 3 and its cp932 "
      "codec, and found none: install python3 (Debian: apt-get install "
      "python3) or pass -DNURUKA_PYTHON3=/path/to/python3")
  endif()
  set(NURUKA_PYTHON3 "${found}" CACHE FILEPATH
    "Python 3 that writes nuruka's texts as CP932 (cmake/cp932_literals.py)")
endfunction()

# The top-level folders of the project that hold its sources: not hidden
# ones, and not build trees (which hold converted copies of their own).
function(_nuruka_cp932_source_folders root gen out)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  set(folders "")
  foreach(child IN LISTS children)
    set(path "${root}/${child}")
    if(NOT IS_DIRECTORY "${path}" OR child MATCHES "^\\." OR path STREQUAL gen
       OR EXISTS "${path}/CMakeCache.txt" OR EXISTS "${path}/CMakeFiles")
      continue()
    endif()
    file(RELATIVE_PATH binary_rel "${path}" "${CMAKE_BINARY_DIR}")
    if(NOT binary_rel MATCHES "^\\.\\.(/|$)")
      continue()  # this build tree, or a folder holding it
    endif()
    list(APPEND folders "${path}")
  endforeach()
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Converted copies of every header in the project tree, made by the target
# nuruka_cp932_headers (once per build tree).
function(_nuruka_cp932_headers root gen script)
  if(TARGET nuruka_cp932_headers)
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS
    "${root}/*.h" "${root}/*.hh" "${root}/*.hpp")
  _nuruka_cp932_source_folders("${root}" "${gen}" folders)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${folder}/*.h" "${folder}/*.hh" "${folder}/*.hpp")
    list(APPEND headers ${found})
  endforeach()

  set(outputs "")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel "${root}" "${header}")
    set(output "${gen}/${rel}")
    add_custom_command(OUTPUT "${output}"
      COMMAND "${NURUKA_PYTHON3}" "${script}" "${header}" "${output}"
      DEPENDS "${header}" "${script}"
      COMMENT "CP932 texts: ${rel}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(nuruka_cp932_headers DEPENDS ${outputs})

  # A header that is gone must not live on as a copy that sources still
  # find first.
  file(GLOB_RECURSE copies "${gen}/*.h" "${gen}/*.hh" "${gen}/*.hpp")
  foreach(copy IN LISTS copies)
    if(NOT copy IN_LIST outputs)
      file(REMOVE "${copy}")
    endif()
  endforeach()
endfunction()

function(nuruka_cp932_texts target)
  get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cp932_literals.py")
  set(gen "${CMAKE_BINARY_DIR}/cp932")

  get_target_property(target_dir ${target} SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "nuruka_cp932_texts(${target}) must be called in "
      "${target_dir}, where ${target} is created")
  endif()
  _nuruka_cp932_python()
  _nuruka_cp932_headers("${root}" "${gen}" "${script}")

  get_target_property(sources ${target} SOURCES)
  set(converted "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${target_dir}")
    file(RELATIVE_PATH rel "${root}" "${path}")
    file(RELATIVE_PATH binary_rel "${CMAKE_BINARY_DIR}" "${path}")
    if(source MATCHES "\\$<" OR rel MATCHES "^\\.\\.(/|$)"
       OR NOT binary_rel MATCHES "^\\.\\.(/|$)"
       OR NOT source MATCHES "\\.(cc|cpp|cxx)$")
      # Generator expressions, files outside the project's sources (files
      # made in the build tree) and headers stay as they are.
      list(APPEND converted "${source}")
      continue()
    endif()
    set(output "${gen}/${rel}")
    get_property(owner GLOBAL PROPERTY "nuruka_cp932_source:${output}")
    if(NOT owner)
      add_custom_command(OUTPUT "${output}"
        COMMAND "${NURUKA_PYTHON3}" "${script}" "${path}" "${output}"
        DEPENDS "${path}" "${script}"
        COMMENT "CP932 texts: ${rel}"
        VERBATIM)
      set_property(GLOBAL PROPERTY "nuruka_cp932_source:${output}"
        "${CMAKE_CURRENT_SOURCE_DIR}")
    elseif(NOT owner STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      message(FATAL_ERROR "${rel} of ${target} is converted for a target in "
        "${owner} already; a source can be converted in one directory only")
    endif()
    list(APPEND converted "${output}")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${converted})
  target_include_directories(${target} BEFORE PRIVATE "${gen}")
  add_dependencies(${target} nuruka_cp932_headers)
endfunction()
