# zk_library(NAME SOURCES ... DEPS ...): one folder, one static library.
function(zk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  if("Qt6::Gui" IN_LIST ARG_DEPS OR "Qt6::Widgets" IN_LIST ARG_DEPS)
    zk_use_pch(${name} gui)
  else()
    zk_use_pch(${name} core)
  endif()
endfunction()

# Every test binary's main (testsupport/TestMain.cpp) sets its own
# environment: no display, a private engine folder and home in the build tree.
# Its tests start after the run has removed the last run's book templates
# (testsupport/CMakeLists.txt), so a run makes each template once.
# zk_test(NAME SOURCES ... DEPS ...): a GoogleTest binary whose cases ctest lists one by one.
function(zk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zk_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  zk_use_pch(${name} test)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED zk_test_templates ENVIRONMENT_MODIFICATION "${ZK_TEST_PRELOAD}")
  add_dependencies(${name} zk_icu_lookup)
endfunction()

# zk_folder_library(NAME DEPS ...): a library of every .cpp/.h in the folder,
# with the folder's tests/ (every *Test.cpp there) as one test binary NAME_tests.
function(zk_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  zk_library(${name} SOURCES ${sources} ${resources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  if(resources)
    set_target_properties(${name} PROPERTIES AUTORCC ON)
  endif()
  if(ZK_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    if(tests)
      zk_test(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
    endif()
  endif()
endfunction()
