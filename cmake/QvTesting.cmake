include(GoogleTest)

# qv_add_gtest(<name> SOURCES <files...> LIBS <targets...> [QT] [PREFIX <text>])
# Builds a GoogleTest binary into build/bin and registers its cases with CTest. The main comes from
# tools/testsupport: QT gives one that runs the cases inside a QApplication on the offscreen platform.
# Discovery runs at test time so a build never executes test code. PREFIX goes before every case name
# (for one test source built twice, e.g. once per edition).
function(qv_add_gtest name)
  cmake_parse_arguments(ARG "QT" "PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_test_main)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
