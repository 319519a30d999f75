# Source lists of the class library and the package. Each build compiles them
# with TVCL_VERSION set to its class library version.
# vcl/src/sql holds one folder per SQL engine.
file(GLOB_RECURSE TVCL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/vcl/src/*.cpp)
file(GLOB TOLVANE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/engine/*.cpp
  ${PROJECT_SOURCE_DIR}/components/*.cpp
  ${PROJECT_SOURCE_DIR}/wedge/*.cpp
  ${PROJECT_SOURCE_DIR}/export/*.cpp
  ${PROJECT_SOURCE_DIR}/linklabel/*.cpp
  ${PROJECT_SOURCE_DIR}/design/*.cpp
  ${PROJECT_SOURCE_DIR}/package/*.cpp)
set(TOLVANE_PUBLIC_HEADER_DIRS engine components wedge export linklabel design package)

# The pixel loops of the canvas, the glyph blending and the PNG encoder's
# indexing and packing are where rendering and writing spend their time;
# -O3 lets the compiler vectorise them in optimised builds.
set_source_files_properties(${PROJECT_SOURCE_DIR}/vcl/src/Graphics.cpp ${PROJECT_SOURCE_DIR}/vcl/src/Fonts.cpp
  ${PROJECT_SOURCE_DIR}/vcl/src/ImageIO.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")

function(tolvane_add_build ver)
  # The class library: libvcl<ver>.so
  add_library(vcl${ver} SHARED ${TVCL_SOURCES})
  target_include_directories(vcl${ver} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/vcl/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tolvane>)
  target_compile_definitions(vcl${ver} PUBLIC TVCL_VERSION=${ver})
  target_link_libraries(vcl${ver} PRIVATE PkgConfig::FREETYPE PkgConfig::FONTCONFIG PNG::PNG
                                          PkgConfig::SQLITE3 PkgConfig::LIBPQ PkgConfig::CAIRO PkgConfig::PXLIB PkgConfig::LIBDEFLATE PkgConfig::SDL2 PkgConfig::X11
                                  PUBLIC Threads::Threads)
  set_target_properties(vcl${ver} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0
                                             EXPORT_NAME vcl${ver})

  # The component package: libtolvane<ver>.so
  add_library(tolvane${ver} SHARED ${TOLVANE_SOURCES})
  foreach(dir IN LISTS TOLVANE_PUBLIC_HEADER_DIRS)
    target_include_directories(tolvane${ver} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/${dir}>)
  endforeach()
  target_include_directories(tolvane${ver} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tolvane>)
  target_link_libraries(tolvane${ver} PUBLIC vcl${ver})
  set_target_properties(tolvane${ver} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0
                                                 EXPORT_NAME tolvane${ver})
  target_compile_definitions(tolvane${ver} PRIVATE TOLVANE_VERSION_STRING="${PROJECT_VERSION}")
  # A design host unloads the package. g++ marks some template statics as
  # unique symbols, and the dynamic loader never unloads a library that
  # defines one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tolvane${ver} PRIVATE -fno-gnu-unique)
  endif()
  # The stored form layouts and the palette pictures. The package frame
  # (package/Tolvane.cpp) registers the module when the library is loaded.
  tolvane_embed_resources(tolvane${ver} TolvaneResources "tolvane"
    RESOURCES TFBCMODAL FORM ${PROJECT_SOURCE_DIR}/components/BCModal.form
              TBARCODE BITMAP ${PROJECT_SOURCE_DIR}/design/palette/TBARCODE.bmp
              TBARCODEBMP BITMAP ${PROJECT_SOURCE_DIR}/design/palette/TBARCODEBMP.bmp
              TDBBARCODEBMP BITMAP ${PROJECT_SOURCE_DIR}/design/palette/TDBBARCODEBMP.bmp
              TDBEXPORTQRY BITMAP ${PROJECT_SOURCE_DIR}/design/palette/TDBEXPORTQRY.bmp
              TKEYBOARDWEDGE BITMAP ${PROJECT_SOURCE_DIR}/design/palette/TKEYBOARDWEDGE.bmp
              TLINKLABEL BITMAP ${PROJECT_SOURCE_DIR}/design/palette/TLINKLABEL.bmp)
  # The design host of this class library version: tolvane-design for 4,
  # tolvane-design<ver> for the others. It links only the class library and
  # loads the package with dlopen, so it finds the package's headers but not
  # its code.
  if(ver EQUAL 4)
    set(host tolvane-design)
  else()
    set(host tolvane-design${ver})
  endif()
  add_executable(${host} ${PROJECT_SOURCE_DIR}/design-host/main.cpp ${PROJECT_SOURCE_DIR}/design-host/PackageFile.cpp)
  target_include_directories(${host} PRIVATE ${PROJECT_SOURCE_DIR}/package)
  target_link_libraries(${host} PRIVATE vcl${ver} ${CMAKE_DL_LIBS})
  # --version; the command line is parsed with the header-only CLI11.
  target_compile_definitions(${host} PRIVATE TOLVANE_VERSION_STRING="${PROJECT_VERSION}")
  # The host hands a package of the other version to that version's host.
  set(TOLVANE_DESIGN_HOSTS ${TOLVANE_DESIGN_HOSTS} ${host} PARENT_SCOPE)
  add_library(Tolvane::vcl${ver} ALIAS vcl${ver})
  add_library(Tolvane::tolvane${ver} ALIAS tolvane${ver})
endfunction()
