include(GoogleTest)

# qv_add_gtest(<name> SOURCES <files...> LIBS <targets...> [QT] [PREFIX <text>] [TIMEOUT <seconds>])
# Builds a GoogleTest binary into build/bin and registers its cases with CTest. The main comes from
# tools/testsupport: QT gives one that runs the cases inside a QApplication on the offscreen platform.
# Discovery runs at test time so a build never executes test code. PREFIX goes before every case name
# (for one test source built twice, e.g. once per edition). TIMEOUT: how long CTest lets one case run
# before it counts as hung, far beyond what the slowest case takes under the sanitizer on a busy
# machine (600 s; the slowest take about 10 s there on a quiet machine, twenty times that on a busy one).
function(qv_add_gtest name)
  cmake_parse_arguments(ARG "QT" "PREFIX;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_test_main)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# qv_add_edition_gtests(<name> SOURCES <files...> LIBS <targets...> [QT] [DEPENDS <targets...>])
# The same tests once per edition: <name> links this edition's constants (qv_branding), <name>_maker
# the maker's (qv_branding_maker) and puts "maker." before every case name. DEPENDS: what must be
# built before the tests run (the shared library, the simulator).
function(qv_add_edition_gtests name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  set(qt)
  if(ARG_QT)
    set(qt QT)
  endif()
  foreach(edition IN ITEMS "" "_maker")
    set(prefix "")
    if(edition)
      set(prefix "maker.")
    endif()
    qv_add_gtest(${name}${edition} ${qt} PREFIX "${prefix}" SOURCES ${ARG_SOURCES}
      LIBS ${ARG_LIBS} qv_branding${edition})
    if(TARGET ${name}${edition} AND ARG_DEPENDS)
      add_dependencies(${name}${edition} ${ARG_DEPENDS})
    endif()
  endforeach()
endfunction()

# qv_add_xcb_test(<test name> <target> <gtest filter> [WINDOW_MANAGER])
# The cases of a Qt test binary that the filter picks, again on an X server of their own (xvfb-run,
# the xcb platform), for behaviour that depends on the window system: what a real display does to
# the focus, to activation and to where windows open. WINDOW_MANAGER runs them with a window manager
# (openbox) managing the windows, as on a desktop. Registered only when xvfb-run (and for
# WINDOW_MANAGER, openbox and wmctrl) are installed.
function(qv_add_xcb_test test target filter)
  cmake_parse_arguments(ARG "WINDOW_MANAGER" "" "" ${ARGN})
  find_program(QV_XVFB_RUN xvfb-run)
  if(NOT QV_XVFB_RUN OR NOT TARGET ${target})
    return()
  endif()
  set(wrapper)
  if(ARG_WINDOW_MANAGER)
    find_program(QV_OPENBOX openbox)
    find_program(QV_WMCTRL wmctrl)
    if(NOT QV_OPENBOX OR NOT QV_WMCTRL)
      return()
    endif()
    set(wrapper ${PROJECT_SOURCE_DIR}/tools/testsupport/with_window_manager.sh)
  endif()
  add_test(NAME ${test}
    COMMAND ${QV_XVFB_RUN} -a -s "-screen 0 1280x1000x24" ${wrapper} $<TARGET_FILE:${target}>
            --gtest_filter=${filter})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=xcb TIMEOUT 600)
  if(QV_SANITIZE)
    # libxkbcommon-x11 reads its keymap names with strndup past their end, which strict string checks
    # report; the X connection is not ours to mend.
    set(options "ASAN_OPTIONS=string_append::strict_string_checks=0")
    if(ARG_WINDOW_MANAGER)
      # Under a window manager the toolkit's D-Bus connection sometimes leaves an object behind at
      # exit (lsan.supp names the library); the whole stack of an allocation is needed to see where
      # it came from.
      list(APPEND options "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    endif()
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "${options}")
  endif()
endfunction()
