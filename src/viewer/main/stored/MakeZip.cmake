# cmake -DOUT=zip -P MakeZip.cmake, run in the folder whose files go into the zip.
file(GLOB _names RELATIVE ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/*)
list(SORT _names)
file(ARCHIVE_CREATE OUTPUT ${OUT} PATHS ${_names} FORMAT zip MTIME "2012-06-29 00:00:00")
