# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): prints why each test that skipped in
# this run skipped, grouped by reason, since ctest itself shows a skipped test's output only
# with -V. The reasons are lines "test<TAB>reason" in the files of the folder given as the
# script's argument.
#
#   cmake -P skip_reasons.cmake FOLDER

set(folder "${CMAKE_ARGV3}")
file(GLOB logs "${folder}/*.txt")
set(entries "")
foreach(log IN LISTS logs)
  # Each line one list element: a ';' or a bracket of a reason would split or join them.
  file(READ "${log}" text)
  string(REGEX REPLACE "[][;]" "," text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(APPEND entries ${lines})
endforeach()
# A program that runs a test more than once in one process writes its line each time.
list(REMOVE_DUPLICATES entries)
if(NOT entries)
  message("No test skipped.")
  return()
endif()

set(reasons "")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "\t" tab)
  string(SUBSTRING "${entry}" 0 ${tab} test)
  math(EXPR start "${tab} + 1")
  string(SUBSTRING "${entry}" ${start} -1 reason)
  string(MD5 key "${reason}")
  if(NOT DEFINED "tests_${key}")
    list(APPEND reasons "${key}")
    set("reason_${key}" "${reason}")
    set("tests_${key}" "")
  endif()
  list(APPEND "tests_${key}" "${test}")
endforeach()

list(LENGTH entries count)
message("Tests skipped (${count}), and why:")
foreach(key IN LISTS reasons)
  list(LENGTH "tests_${key}" n)
  list(SORT "tests_${key}")
  list(JOIN "tests_${key}" ", " names)
  string(STRIP "${reason_${key}}" reason)
  message("  ${reason} (${n}: ${names})")
endforeach()
