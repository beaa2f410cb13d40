# The checking terminal, a real terminal emulator (libvterm) that replays the encoder's
# frames, and the kinds of terminal they are replayed for; shared by the tests and the fuzz
# targets.
if(NOT TARGET kestrova_checking_terminal)
  add_library(kestrova_checking_terminal STATIC
              ${CMAKE_SOURCE_DIR}/tests/checking/checking_terminal.cpp
              ${CMAKE_SOURCE_DIR}/tests/checking/terminal_kinds.cpp)
  target_include_directories(kestrova_checking_terminal PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kestrova_checking_terminal PUBLIC kestrova_terminal PkgConfig::VTERM)
endif()
