# Locates the third-party libraries. For Windows builds they come from the dependency
# prefix made by scripts/bootstrap-deps.sh (LAUNCHER_DEPS_PREFIX); native builds use the
# same prefix for GoogleTest and Debian's -dev packages for the rest.

set(LAUNCHER_DEPS_PREFIX "" CACHE PATH "Prefix made by scripts/bootstrap-deps.sh")
if(LAUNCHER_DEPS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH ${LAUNCHER_DEPS_PREFIX})
endif()

# zlib: name the static archive explicitly on Windows, or the import library for
# zlib1.dll would be picked and the executable would need that DLL beside it.
if(WIN32)
  find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
  find_path(ZLIB_INCLUDE_DIR zlib.h REQUIRED)
endif()
find_package(ZLIB REQUIRED)

# stb_image is header-only.
find_path(STB_INCLUDE_DIR stb_image.h PATHS ${LAUNCHER_DEPS_PREFIX}/include/stb /usr/include/stb
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(stb_image INTERFACE)
target_include_directories(stb_image SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# libcurl and JsonCpp (used by the web-service client).
if(WIN32)
  find_package(CURL CONFIG QUIET)
else()
  find_package(CURL QUIET)
endif()
find_package(jsoncpp CONFIG QUIET)

if(BUILD_TESTING)
  find_package(GTest CONFIG QUIET)
  if(NOT GTest_FOUND)
    # No prefix given: build GoogleTest from Debian's sources inside this build tree.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  endif()
endif()
