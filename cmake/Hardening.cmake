# Hardened programs, the way Debian builds its packages: the flags that
# `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives (stack protector, fortified
# functions, format checks, full RELRO with BIND_NOW, PIE), plus stack-clash protection and,
# on x86-64, control-flow protection, which newer dpkg releases add to that list.
#
# On by default in every build but the sanitizer and fuzz builds (the sanitizers bring
# their own run-time checks, and fortified functions get in their way). _FORTIFY_SOURCE
# needs optimisation, so a Debug build goes without it. tests/install/test_hardening.py
# checks the programs of the package and of the build.
option(TAVI_HARDENING "Build hardened programs (stack protector, fortify, RELRO, BIND_NOW, PIE)" ON)

if(TAVI_HARDENING AND NOT TAVI_SANITIZE AND NOT TAVI_FUZZ)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX C)
  # Position-independent executables. Every library of the project is static and ends up
  # in a program, so everything is compiled as PIE code (-fPIE), not as shared-library
  # code: CMake's POSITION_INDEPENDENT_CODE gives static libraries -fPIC, whose global
  # functions the compiler must treat as replaceable at run time and so never inlines
  # (the door's work per key grew by a tenth with it).
  add_compile_options(-fPIE)
  add_link_options(-pie)

  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TAVI_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
