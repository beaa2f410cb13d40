# The hardening of a Debian package (dpkg-buildflags with hardening=+all): stack protector and
# clash protection, format checks, fortified functions where the build optimises, read-only
# relocations bound at start. Off for the fuzz and sanitizer builds, whose instrumentation
# takes their place.
option(KESTROVA_HARDENING "Build with the hardening flags of a Debian package" ON)
if(KESTROVA_HARDENING AND NOT KESTROVA_FUZZ AND NOT KESTROVA_SANITIZE)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                      -Werror=format-security
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
