# Writes a manual page from a program's --help text, at build time:
#   cmake -DPROGRAM=path -DNAME=vusk-tool -DSUMMARY="..." -DOUT=file.1
#         [-DVERSION=x.y.z] [-DCOMMANDS=ON] -P cmake/manpage.cmake
# With COMMANDS, each command the help text lists ("  NAME ..." after
# "commands:") gets a section of its own from `PROGRAM help NAME`.

# Text as roff shows it: backslashes escaped, a line that starts with a dot
# or a quote kept from being read as a request.
function(roff_lines text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()
string(TOUPPER "${NAME}" title)
set(source "${NAME}")
if(VERSION)
  set(source "${NAME} ${VERSION}")
endif()
roff_lines("${help}" body)
set(page ".TH ${title} 1 \"\" \"${source}\" \"User Commands\"\n.SH NAME\n${NAME} \\- ${SUMMARY}\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${body}.fi\n")
if(COMMANDS)
  string(FIND "${help}" "commands:\n" at)
  string(SUBSTRING "${help}" ${at} -1 list)
  string(REGEX MATCHALL "\n  [a-z0-9]+" names "${list}")
  string(APPEND page ".SH COMMANDS\n")
  foreach(line IN LISTS names)
    string(STRIP "${line}" command)
    execute_process(COMMAND "${PROGRAM}" help ${command} OUTPUT_VARIABLE usage RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} help ${command} failed (${rc})")
    endif()
    roff_lines("${usage}" usage)
    string(APPEND page ".SS ${command}\n.nf\n${usage}.fi\n")
  endforeach()
endif()
file(WRITE "${OUT}" "${page}")
