# The software update band and the program's options, in both editions, with their GUI tests.
add_library(qv_update_band_objects OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/software_update_band.cpp ${CMAKE_CURRENT_LIST_DIR}/software_update_band.h
  ${CMAKE_CURRENT_LIST_DIR}/software_update_band_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qv_options.cpp)
set_target_properties(qv_update_band_objects PROPERTIES AUTOMOC ON)
target_link_libraries(qv_update_band_objects PUBLIC Qt6::Widgets qv_qvlib_binding qv_platform_registry
  qv_platform_clock qv_platform_osversion)
if(QV_DEVELOPMENT_ENVIRONMENT)
  target_compile_definitions(qv_update_band_objects PRIVATE QV_DEVELOPMENT_ENVIRONMENT)
endif()
qv_edition_libraries(qv_update_band qv_update_band_objects LIBS qv_app_core)

qv_add_gtest(app_update_band_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/software_update_band_test.cpp
  LIBS qv_update_band qv_updater_test_support qv_updatetool_lib qv_test_support Qt6::Test)
if(TARGET app_update_band_test)
  add_dependencies(app_update_band_test QVLib)
endif()
