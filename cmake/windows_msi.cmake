# The Windows Installer package, made by cpack's External generator from the
# files it staged for the package (the same as the ZIP's): wixl builds
# packaging/voruvezirud.wxs in the staging folder, where the package's
# files are, and cpack puts the .msi beside the ZIP.
if(NOT CPACK_VORUVEZIRUD_WIXL)
  message(FATAL_ERROR "wixl is not installed: apt-get install wixl")
endif()
set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(msi ${stage}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(
  COMMAND ${CPACK_VORUVEZIRUD_WIXL} -a x64 -D Version=${CPACK_PACKAGE_VERSION}
          -o ${msi} ${CPACK_VORUVEZIRUD_WXS}
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${msi})
  message(FATAL_ERROR "wixl could not make ${msi} (${status}):\n${output}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
