# The software update band and the program's options, in both editions, with their GUI tests. The
# band sits in the main window's band slot and reaches start-up and the settings key, so it and the
# frame library link each other (two static libraries).
add_library(qv_update_band_objects OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/software_update_band.cpp ${CMAKE_CURRENT_LIST_DIR}/software_update_band.h
  ${CMAKE_CURRENT_LIST_DIR}/qv_options.cpp)
set_target_properties(qv_update_band_objects PROPERTIES AUTOMOC ON)
target_link_libraries(qv_update_band_objects PUBLIC Qt6::Widgets qv_qvlib_binding qv_platform_registry
  qv_platform_clock qv_platform_osversion)
qv_edition_libraries(qv_update_band qv_update_band_objects LIBS qv_app_core qv_app_frame)

# The band in a test window, and in the real main window.
qv_add_gtest(app_update_band_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/software_update_band_test.cpp
  LIBS qv_update_band qv_updater_test_support qv_updatetool_lib qv_test_support Qt6::Test)
if(TARGET app_update_band_test)
  add_dependencies(app_update_band_test QVLib)
endif()

# The window test runs from a folder of its own whose "Wyndle" is a stand-in that only records that
# the restart after an update started it; the libraries it loads are the build's own.
if(QV_BUILD_TESTS)
  set(qv_restart_dir ${QV_BIN_DIR}/update-band-window)
  file(MAKE_DIRECTORY ${qv_restart_dir})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tests/restart_standin.sh ${qv_restart_dir}/Wyndle COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(CREATE_LINK ../libQVLib.so ${qv_restart_dir}/libQVLib.so SYMBOLIC)
  file(CREATE_LINK ../libd2xxsim.so ${qv_restart_dir}/libd2xxsim.so SYMBOLIC)
endif()
qv_add_gtest(app_update_band_window_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/update_band_window_test.cpp
  LIBS qv_frame_test_editors qv_updater_test_support qv_updatetool_lib qv_test_support Qt6::Test)
if(TARGET app_update_band_window_test)
  set_target_properties(app_update_band_window_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${qv_restart_dir})
  add_dependencies(app_update_band_window_test QVLib d2xxsim)
endif()
