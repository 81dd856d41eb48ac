# The Windows Installer package, made by cpack's External generator from the
# files it staged for the package (the same as the ZIP's): wixl builds
# packaging/voruvezirud.wxs in the staging folder, where the package's
# files are, and cpack puts the .msi beside the ZIP.
if(NOT CPACK_VORUVEZIRUD_WIXL OR NOT CPACK_VORUVEZIRUD_MSIBUILD)
  message(FATAL_ERROR "wixl or msibuild is not installed: apt-get install wixl msitools")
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
# The properties that a command line may set, passed from the user's side
# of the install to the system's: wixl lists only the Upgrade table's, so
# msibuild puts the whole list in its place.
set(secure INSTALLDIR REPORTDIR INTERVIEWERS SENDACCOUNT UPGRADEFOUND NEWERFOUND)
list(JOIN secure ";" secure)
execute_process(
  COMMAND ${CPACK_VORUVEZIRUD_MSIBUILD} ${msi} -q
          "UPDATE `Property` SET `Value` = '${secure}' WHERE `Property` = 'SecureCustomProperties'"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not mark the secure properties in ${msi} (${status}):\n${output}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
