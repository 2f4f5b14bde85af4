# Run by cpack after it wrote the package. cpack gives each member of the .deb's ar archive
# (debian-binary, control.tar.gz, data.tar.gz) the mode its temporary file got from the umask;
# dpkg-deb writes 100644 for each. So does this, in place, so the package is the same file
# under any umask.
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/member-mode" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  # The archive's magic (8 bytes), then per member a 60-byte header: name 16, date 12, owner 6,
  # group 6, mode 8, size 10, magic 2; then its data, padded to an even length.
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE "${CPACK_TOPLEVEL_DIRECTORY}/member-mode" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
