# Header-only libraries from the host's include folder, each copied alone into
# ${CMAKE_BINARY_DIR}/host-headers: a cross-compiler gets just them and never
# the host's own system headers.
set(HOST_HEADERS_DIR ${CMAKE_BINARY_DIR}/host-headers)

# add_host_headers(TARGET FOLDER HEADER): an interface target whose include
# folder holds the host's FOLDER (found by FOLDER/HEADER) and nothing else.
function(add_host_headers target folder header)
  find_path(${target}_ROOT ${folder}/${header}
            PATHS /usr/include /usr/local/include
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${${target}_ROOT}/${folder} DESTINATION ${HOST_HEADERS_DIR})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${HOST_HEADERS_DIR})
endfunction()
