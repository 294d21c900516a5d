# Precompiled headers: the standard, Qt and GoogleTest headers that nearly
# every file includes are compiled once per kind of target and reused by
# all targets of that kind: zk_pch_core (standard and Qt Core headers) for
# libraries without widgets, zk_pch_gui (those and Gui/Widgets) for the
# others, zk_pch_test (those and GoogleTest) for test programs.
#
# GCC takes a precompiled header only where the flags match (-fPIC, the
# build type's optimisation, C++20) and every macro defined when it was
# made is defined alike; so the donors define no more than every consumer
# does: Qt Core's macros (and GoogleTest's for the tests), with the include
# folders of Gui and Widgets but not their QT_GUI_LIB / QT_WIDGETS_LIB,
# which no header here tests. A consumer that does not match gets
# "-Winvalid-pch" and fails to find the headers it does not use, so a
# mismatch cannot pass unseen. Only headers from outside the tree go in,
# so that a change of our own headers never rebuilds them.
#
# Off by default: measured with this build's flags (-O2 -g, GCC 12), each
# precompiled header is 160-250 MB, and loading it costs a compilation about
# 7 s of CPU time (half of it in the kernel), more than it saves on most of
# our files: a file that compiles in 0.3 s without it takes 7 s, a large
# one gains about a quarter, and in a clean two-core build the same files
# took twice their time.
option(ZK_PRECOMPILED_HEADERS "Compile the common standard, Qt and test headers once" OFF)

set(ZK_PCH_CORE
  <algorithm> <array> <cmath> <cstdint> <cstdio> <exception> <functional> <map> <memory>
  <optional> <string> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet>
  <QString> <QStringList> <QTimer> <QVariant>)
set(ZK_PCH_GUI
  <QApplication> <QCheckBox> <QFont> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
  <QPainter> <QPushButton> <QRadioButton> <QVBoxLayout> <QWidget>)

if(ZK_PRECOMPILED_HEADERS)
  set(zk_pch_source ${CMAKE_BINARY_DIR}/zk_pch.cpp)
  if(NOT EXISTS ${zk_pch_source})
    file(WRITE ${zk_pch_source} "// The donor of the shared precompiled headers.\n")
  endif()
  # zk_pch_donor(NAME HEADERS... [TEST])
  function(zk_pch_donor name)
    cmake_parse_arguments(ARG "TEST" "" "HEADERS" ${ARGN})
    add_library(${name} STATIC ${zk_pch_source})
    target_link_libraries(${name} PRIVATE Qt6::Core)
    if(ARG_TEST)
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    endif()
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
      $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  endfunction()
  zk_pch_donor(zk_pch_core HEADERS ${ZK_PCH_CORE})
  zk_pch_donor(zk_pch_gui HEADERS ${ZK_PCH_CORE} ${ZK_PCH_GUI})
  if(ZK_BUILD_TESTS)
    zk_pch_donor(zk_pch_test TEST HEADERS ${ZK_PCH_CORE} ${ZK_PCH_GUI} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endif()

# zk_use_pch(TARGET core|gui|test): the target reuses the shared headers.
function(zk_use_pch target kind)
  if(ZK_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM zk_pch_${kind})
  endif()
endfunction()

# ccache caches a compilation that uses a precompiled header only when told
# that the header's macros and time stamps may be trusted; without this it
# compiles every file afresh.
if(ZK_PRECOMPILED_HEADERS)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache" AND NOT CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "SLOPPINESS")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
          ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()
