# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip_file.cmake: compresses a
# file as Debian's policy asks, at the highest level and with no name or
# time in its header, so that the same file always gives the same bytes.
find_program(GZIP gzip REQUIRED)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip_file: cannot compress ${INPUT}")
endif()
