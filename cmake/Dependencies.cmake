# Every library the suite links, found once for all folders.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Firebird 3 ships neither a pkg-config file nor a CMake package.
find_path(FIREBIRD_INCLUDE_DIR ibase.h REQUIRED)
find_library(FIREBIRD_CLIENT_LIB fbclient REQUIRED)
if(NOT TARGET Firebird::fbclient)
  add_library(Firebird::fbclient INTERFACE IMPORTED)
  target_include_directories(Firebird::fbclient INTERFACE ${FIREBIRD_INCLUDE_DIR})
  target_link_libraries(Firebird::fbclient INTERFACE ${FIREBIRD_CLIENT_LIB})
endif()
get_filename_component(FB_LIBDIR ${FIREBIRD_CLIENT_LIB} DIRECTORY)
find_file(FB_INTL_LIB libfbintl.so PATHS ${FB_LIBDIR}/firebird/3.0/intl NO_DEFAULT_PATH REQUIRED)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network PrintSupport Charts Test)
find_package(ZLIB REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
# The folder of this system's ICU libraries, where the engine's search for
# them looks first (platform/firebird/IcuLookup.c).
find_library(ZK_ICU_UC_LIB NAMES icuuc)

if(ZK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
